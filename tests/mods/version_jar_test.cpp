#include "mods/version_jar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/catalog_release.hpp"

namespace varuno::mods {
namespace {

using catalog::CatalogSite;
using catalog::File;
using catalog::Version;

const std::string kSha1(40, 'a');
const std::string kSha512(128, 'b');
constexpr std::string_view kCdn = "https://cdn.modrinth.com/data/AANobbMI/versions/1/";

File jar(std::string name, bool primary = true) {
    return File{
        std::string(kCdn) + name, name, 1024, {{"sha1", kSha1}, {"sha512", kSha512}}, primary};
}

using testing::instance_of;

Version version_of(std::vector<File> files) {
    return testing::fabric_release("v1", "AANobbMI", std::move(files));
}

// The chosen file's name, or the sentence.
std::string choice(const Version& v,
                   const instances::Instance& i = instance_of("1.20.1", "fabric")) {
    auto file = select_version_jar(CatalogSite{}, v, i);
    return file ? (*file)->filename : file.error().message;
}

TEST(VersionJar, SelectVersionJarTable) {
    struct Case {
        std::string what;
        Version version;
        std::string expected;
    };
    const auto with = [](auto change) {
        File f = jar("mod.jar");
        change(f);
        return version_of({f});
    };
    const std::string kPlace = "허용되는 모드 파일 크기 또는 공식 배포 경로가 아닙니다.";
    const std::vector<Case> cases = {
        {"primary zip, second jar", version_of({File{jar("a.zip")}, jar("b.jar", false)}), "b.jar"},
        {"two primary jars", version_of({jar("first.jar"), jar("second.jar")}), "first.jar"},
        {"primary jar after a plain one", version_of({jar("plain.jar", false), jar("main.jar")}),
         "main.jar"},
        {"upper-case suffix", version_of({jar("Mod.JAR")}), "설치할 JAR 파일이 없습니다."},
        {"no files", version_of({}), "설치할 JAR 파일이 없습니다."},
        {"name refused", version_of({jar(".hidden.jar")}), "모드 파일 이름을 확인할 수 없습니다."},
        {"off the allow-list", with([](File& f) { f.url = "https://example.com/data/mod.jar"; }),
         "허용되지 않은 다운로드 주소입니다."},
        {"plain http", with([](File& f) { f.url = "http://cdn.modrinth.com/data/mod.jar"; }),
         "허용되지 않은 다운로드 주소입니다."},
        {"allowed host, not the CDN",
         with([](File& f) { f.url = "https://libraries.minecraft.net/data/x.jar"; }), kPlace},
        {"outside /data/", with([](File& f) { f.url = "https://cdn.modrinth.com/other/mod.jar"; }),
         kPlace},
        {"/data/ left by encoded dots",
         with([](File& f) { f.url = "https://cdn.modrinth.com/data/%2e%2e/other/mod.jar"; }),
         kPlace},
        {"exactly 256 MiB", with([](File& f) { f.size = 268'435'456; }), "mod.jar"},
        {"one byte more", with([](File& f) { f.size = 268'435'457; }), kPlace},
        {"empty", with([](File& f) { f.size = 0; }), kPlace},
        {"upper-case sha1", with([](File& f) { f.hashes["sha1"] = std::string(40, 'F'); }),
         "mod.jar"},
        {"no sha1", with([](File& f) { f.hashes.erase("sha1"); }), "모드 SHA-1이 없습니다."},
        {"39 digits", with([](File& f) { f.hashes["sha1"] = std::string(39, 'a'); }),
         "모드 체크섬이 잘못되었습니다."},
        {"a letter g", with([](File& f) { f.hashes["sha1"] = std::string(39, 'a') + "g"; }),
         "모드 체크섬이 잘못되었습니다."},
        {"no sha512", with([](File& f) { f.hashes.erase("sha512"); }), "mod.jar"},
        {"64-digit sha512", with([](File& f) { f.hashes["sha512"] = std::string(64, 'a'); }),
         "모드 SHA-512 체크섬이 잘못되었습니다."},
    };
    for (const Case& c : cases) EXPECT_EQ(choice(c.version), c.expected) << c.what;

    EXPECT_EQ(choice(version_of({jar("mod.jar")}), instance_of("1.20.1", "quilt")),
              "필수 모드 AANobbMI의 게임 버전 또는 로더가 맞지 않습니다.");
    EXPECT_EQ(choice(version_of({jar("mod.jar")}), instance_of("1.20", "fabric")),
              "필수 모드 AANobbMI의 게임 버전 또는 로더가 맞지 않습니다.");
}

}  // namespace
}  // namespace varuno::mods
