#include "downloads/hosts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/hashing.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno::downloads;
using varuno::platform::digest_hex;
using varuno::platform::HashKind;
using varuno::testing::TempDir;

namespace {

const std::string kRefused = "허용되지 않은 다운로드 주소입니다.";
const std::string kMalformed = "공식 파일 체크섬이 누락되었거나 올바르지 않습니다.";

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(CheckDownloadHost, AcceptsExactlyListedHostsOverHttps) {
    struct Case {
        const char* url;
        const char* host;  // nullptr: refused with the sentence
    };
    const Case cases[] = {
        {"https://piston-data.mojang.com/v1/objects/ab/client.jar", "piston-data.mojang.com"},
        {"https://PISTON-Data.Mojang.COM/x.jar", "piston-data.mojang.com"},
        {"HTTPS://cdn.modrinth.com/data/a/b.jar", "cdn.modrinth.com"},
        {"https://libraries.minecraft.net:443/a.jar", "libraries.minecraft.net"},
        {"http://piston-data.mojang.com/x.jar", nullptr},
        {"ftp://piston-data.mojang.com/x.jar", nullptr},
        {"web+x://piston-data.mojang.com/x.jar", nullptr},
        {"https://user@piston-data.mojang.com/x.jar", nullptr},
        {"https://user:secret@piston-data.mojang.com/x.jar", nullptr},
        {"https://:secret@piston-data.mojang.com/x.jar", nullptr},
        {"https://piston-data.mojang.com:8443/x.jar", nullptr},
        {"https://piston-data.mojang.com:80/x.jar", nullptr},
        {"https://evil.piston-data.mojang.com/x.jar", nullptr},
        {"https://mojang.com/x.jar", nullptr},
        {"https://piston-data.mojang.com.evil.net/x.jar", nullptr},
        {"https://127.0.0.1/x.jar", nullptr},
        {"https://[::1]/x.jar", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = check_download_host(c.url);
        if (c.host) {
            ASSERT_TRUE(r.has_value()) << r.error().message;
            EXPECT_EQ(r->host, c.host);
            EXPECT_EQ(r->scheme, "https");
            EXPECT_FALSE(r->port.has_value());
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message, kRefused);
        }
    }

    auto parsed = check_download_host("https://Piston-Meta.mojang.com:443/mc/game/v.json?x=1");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->text, "https://piston-meta.mojang.com/mc/game/v.json?x=1");
    EXPECT_EQ(parsed->path, "/mc/game/v.json");
    EXPECT_EQ(parsed->query, "x=1");

    for (std::string_view host : download_hosts())
        EXPECT_TRUE(check_download_host("https://" + std::string(host) + "/f").has_value()) << host;
}

TEST(CheckDownloadHost, UnparsableAddressCarriesTheParsersText) {
    for (const char* text : {"piston-data.mojang.com/x.jar", "https://", ""}) {
        auto r = check_download_host(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_FALSE(r.error().message.empty());
        EXPECT_NE(r.error().message, kRefused) << text;
    }
}

// Once every host has been accepted, a batch's check still answers every address exactly as the
// full check does: what skips the parser can change neither the host nor the port nor the user.
TEST(AcceptedHosts, AnswersAsTheFullCheckOnceEveryHostIsAccepted) {
    AcceptedHosts hosts;
    for (std::string_view host : download_hosts())
        ASSERT_TRUE(hosts.check("https://" + std::string(host) + "/first").has_value()) << host;
    const std::string data = "https://piston-data.mojang.com";
    const std::string urls[] = {
        data + "/v1/objects/ab/client.jar",
        data + "/a?b=c#d",
        data + "/@evil.example.net/x",
        data + "/../../x",
        data + "//x",
        data + "/with space",
        data + "/tab\there",
        data + "/\x7f",
        data + "/\xed\x95\x9c",
        data + "/back\\slash",
        data + ":8443/x",
        data + ":443/x",
        data + ".evil.net/x",
        data + "@evil.example.net/x",
        data,
        "https://user@piston-data.mojang.com/x",
        "https://PISTON-DATA.mojang.com/x",
        "HTTPS://piston-data.mojang.com/x",
        "http://piston-data.mojang.com/x",
        "https://evil.piston-data.mojang.com/x",
        "https://example.net/x",
        " https://piston-data.mojang.com/x",
        "",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        const auto full = check_download_host(url);
        const auto batch = hosts.check(url);
        ASSERT_EQ(batch.has_value(), full.has_value());
        if (!full) {
            EXPECT_EQ(batch.error().message, full.error().message);
        }
    }
}

TEST(VerifyDownload, EveryKindMatchesInEitherCaseAndRefusesOtherContent) {
    TempDir tmp;
    const std::string content = "official bytes";
    varuno::testing::write_file(tmp / "f", content);
    for (HashKind kind : {HashKind::sha1, HashKind::sha256, HashKind::sha512, HashKind::md5}) {
        const std::string hex = digest_hex(kind, content);
        SCOPED_TRACE(hex);
        DownloadItem item{"", tmp / "f", content.size(), {kind, hex}};
        EXPECT_EQ(verify_download(item, item.path), true);
        item.checksum.hex = upper(hex);
        EXPECT_EQ(verify_download(item, item.path), true);
        item.checksum.hex = digest_hex(kind, "other bytes");
        EXPECT_EQ(verify_download(item, item.path), false);
        item.checksum.hex = hex;
        item.size = content.size() + 1;
        EXPECT_EQ(verify_download(item, item.path), false);
        item.size = content.size();
        EXPECT_EQ(verify_download(item, tmp / "absent"), false);
    }

    varuno::testing::write_file(tmp / "empty", "");
    EXPECT_EQ(verify_file_sha1(tmp / "empty", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", 0), true);
    EXPECT_EQ(verify_file_sha1(tmp / "f", digest_hex(HashKind::sha1, content), content.size()),
              true);
}

TEST(VerifyDownload, MalformedDigestFailsBeforeTheFileIsTouched) {
    TempDir tmp;
    const std::string sha512 = std::string(128, 'a');
    const std::vector<Checksum> bad = {
        {HashKind::sha512, sha512.substr(1)},
        {HashKind::sha512, sha512 + "a"},
        {HashKind::sha512, sha512.substr(1) + "g"},
        {HashKind::sha256, std::string(40, 'a')},  // the kind is never guessed from the length
        {HashKind::md5, ""},
        {HashKind::sha1, std::string(39, '0') + " "},
    };
    for (const auto& checksum : bad) {
        SCOPED_TRACE(checksum.hex);
        auto r = verify_download({"", tmp / "absent", 0, checksum}, tmp / "absent");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, kMalformed);
    }
}

TEST(VerifyDownload, OnlyARegularFileCanBeTheFileAndReadErrorsPassUp) {
    // A folder, a pipe (whose open would wait for a writer) and a link, even to the right
    // bytes, are not the file, whatever their size.
    TempDir tmp;
    const std::string body = "x";
    const std::string sha1 = varuno::platform::digest_hex(varuno::platform::HashKind::sha1, body);
    varuno::testing::write_file(tmp / "file", body);
    fs::create_directory(tmp / "d");
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0644), 0);
    fs::create_symlink(tmp / "file", tmp / "link");
    EXPECT_EQ(verify_file_sha1(tmp / "file", sha1, 1), true);
    for (const char* name : {"d", "pipe", "link"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((tmp / name).c_str(), &st), 0);
        const auto size = static_cast<std::uint64_t>(st.st_size);
        EXPECT_EQ(verify_file_sha1(tmp / name, sha1, size), false) << name;
        EXPECT_EQ(verify_file_sha1(tmp / name, sha1, 1), false) << name;
    }

    auto below_file = verify_file_sha1(tmp / "file" / "child", sha1, 1);
    ASSERT_FALSE(below_file.has_value());
    EXPECT_EQ(below_file.error().message, "Not a directory");
}

}  // namespace
