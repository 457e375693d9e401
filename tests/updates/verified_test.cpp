/*
 * Checks the way from a signed notice to the package file on disk. verify_signed_notice_with_key
 * reads key and signature, verifies the document and then reads it as a strict manifest;
 * check_signed_manifest compares its content with the running and the expected version.
 * verify_package_file finally holds a file against the size and digest from the manifest and looks
 * at its Windows header. Keys, notices and images are made during the test, and the sentence of a
 * refusal tells which step gave it.
 */
#include "updates/verified.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/base64.hpp"
#include "platform/hashing.hpp"
#include "support/signed_update.hpp"
#include "support/testing.hpp"

namespace varuno::updates {
namespace {

using varuno::testing::artifact;
using varuno::testing::executable;
using varuno::testing::manifest;
using varuno::testing::Minisign;
using varuno::testing::PeShape;

namespace fs = std::filesystem;
using json = nlohmann::json;
using varuno::testing::read_file;
using varuno::testing::TempDir;
using varuno::testing::write_file;

constexpr const char* kNotVerified =
    "업데이트 안내의 서명을 검증하지 못했습니다. 파일을 적용하지 않았습니다.";
constexpr const char* kWrongRelease =
    "서명된 업데이트의 앱·플랫폼·버전이 일치하지 않거나 현재보다 오래되었습니다.";
constexpr const char* kBadArtifact =
    "업데이트 파일의 공식 주소·이름·크기·해시가 올바르지 않습니다.";
constexpr const char* kNotGui = "업데이트는 지원되는 Windows GUI 실행 파일이어야 합니다.";
constexpr const char* kNotExecutable = "Windows 실행 파일 형식을 확인하지 못했습니다.";

// One good combination of key, document and signature is accepted, also with white space around
// key and signature. The cases then replace one of the three at a time.
TEST(SignedNotice, AcceptsOnlyAPrehashedSignatureOfTheBuildsKey) {
    Minisign signer;
    Minisign other;
    const std::string document = manifest().dump();
    const std::string good = signer.sign(document);
    // The default comment gives a key of 152 Base64 characters, not 153.
    EXPECT_EQ(signer.key().size(), 152u);
    auto verified = verify_signed_notice_with_key(signer.key(), document, good, "0.3.0", "0.4.0");
    ASSERT_TRUE(verified) << verified.error().message;
    EXPECT_EQ(verified->portable.bytes, 1024u);
    EXPECT_TRUE(verify_signed_notice_with_key("\n " + signer.key() + "\n", document,
                                              "  " + good + "\n", "0.3.0", "0.4.0"));

    std::string tampered = document;
    // Changes one bit inside the notes, so the length stays the same and only the signature can
    // reveal the change.
    tampered[tampered.find("새")] ^= 1;
    std::string unpadded = good;
    while (unpadded.ends_with('=')) unpadded.pop_back();
    std::string bad_key = signer.key();
    while (bad_key.ends_with('=')) bad_key.pop_back();
    // A valid key file of two lines with a third one added. The Base64 is sound, so the refusal is
    // about the form and not about reading.
    const std::string three_lines = platform::base64_encode(signer.key_file() + "extra\n");
    const std::string no_file = platform::base64_encode("not a signature\n");
    struct Case {
        std::string name, key, document, signature, sentence;
    };
    // "legacy form" uses the right key and the unchanged document and is refused for the kind of
    // signature alone. The document one byte above kNoticeLimit is reported for its size, although
    // the signature does not fit it either.
    const std::vector<Case> cases = {
        {"tampered byte", signer.key(), tampered, good, kNotVerified},
        {"another key", other.key(), document, good, kNotVerified},
        {"legacy form", signer.key(), document, signer.sign(document, true), kNotVerified},
        {"signature padding", signer.key(), document, unpadded, "업데이트 서명을 읽지 못했습니다."},
        {"key padding", bad_key, document, good, "업데이트 공개 키를 읽지 못했습니다."},
        {"no key", "", document, good, "업데이트 공개 키를 읽지 못했습니다."},
        {"key of three lines", three_lines, document, good,
         "업데이트 공개 키 형식이 올바르지 않습니다."},
        {"not a signature file", signer.key(), document, no_file,
         "업데이트 서명 형식이 올바르지 않습니다."},
        {"document too large", signer.key(), std::string(kNoticeLimit + 1, ' '), good,
         "업데이트 안내가 허용 크기를 초과했습니다."},
    };
    for (const auto& c : cases) {
        auto got = verify_signed_notice_with_key(c.key, c.document, c.signature, "0.3.0", "0.4.0");
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, c.sentence) << c.name;
    }
    // The build carries no key here, so nothing verifies with it.
    EXPECT_FALSE(verify_signed_notice(document, good, "0.3.0", "0.4.0"));
}

// The comment is part of the key file, so the length of the encoded key varies with it. 152
// characters must not become a condition for a valid key.
TEST(SignedNotice, KeyWithItsOwnCommentLine) {
    Minisign signer("a longer comment line of the project's release key");
    EXPECT_NE(signer.key().size(), 152u);
    const std::string document = manifest().dump();
    EXPECT_TRUE(verify_signed_notice_with_key(signer.key(), document, signer.sign(document),
                                              "0.3.0", "0.4.0"));
}

// All these documents are signed correctly, so the signature holds and the refusal comes from
// reading the manifest. An unknown field counts as an error at the top level and inside an
// artifact, and so does a missing or repeated one.
TEST(SignedNotice, SignedDocumentMustBeAStrictManifest) {
    Minisign signer;
    json extra = manifest();
    extra["channel"] = "stable";
    json no_installer = manifest();
    no_installer.erase("installer");
    json artifact_extra = manifest();
    artifact_extra["portable"]["size"] = 1;
    // Inserted right after the opening brace, so "schema" appears twice in otherwise valid JSON.
    const std::string twice = manifest().dump().insert(1, R"("schema":1,)");
    for (const std::string& document :
         {extra.dump(), no_installer.dump(), artifact_extra.dump(), twice, std::string("[1]")}) {
        auto got = verify_signed_notice_with_key(signer.key(), document, signer.sign(document),
                                                 "0.3.0", "0.4.0");
        ASSERT_FALSE(got) << document;
        EXPECT_EQ(got.error().message, "서명된 업데이트 안내 형식이 올바르지 않습니다.")
            << document;
    }
}

// Calls the manifest check directly, without a signature, with 0.3.0 as the running version.
TEST(SignedManifest, AppPlatformVersionNotesAndArtifacts) {
    auto check = [](const json& m, const std::string& expected = "0.4.0") {
        return check_signed_manifest(*record::read<Manifest>(m.dump()), "0.3.0", expected);
    };
    EXPECT_TRUE(check(manifest()));
    // Both download bases are accepted, as long as all artifacts of a manifest use the same one.
    EXPECT_TRUE(check(manifest("0.4.0", std::string(kReleasesRepositoryDownloadBase))));
    std::string korean;
    // The limit is in characters: 16,000 syllables pass, though they take 48,000 bytes, and one
    // more is refused. Signed notes that are too long are not shortened.
    for (int i = 0; i < 16'000; ++i) korean += "가";
    json notes = manifest();
    notes["notes"] = korean;
    EXPECT_TRUE(check(notes));
    notes["notes"] = korean + "가";
    EXPECT_EQ(check(notes).error().message, "업데이트 변경 내용이 너무 깁니다.");
    EXPECT_FALSE(check(manifest("0.4")));

    auto with = [](const char* key, json value) {
        json m = manifest();
        m[key] = std::move(value);
        return m;
    };
    auto portable = [](const char* key, json value) {
        json m = manifest();
        m["portable"][key] = std::move(value);
        return m;
    };
    // Both addresses would be good by themselves, but portable and installer come from different
    // bases.
    json split = manifest();
    split["installer"] =
        artifact(std::string(kReleasesRepositoryDownloadBase), "0.4.0", "windows-x64-setup.exe");
    struct Case {
        std::string name;
        json manifest;
        std::string expected;
        std::string sentence;
    };
    // In the first four cases the expected version equals the one in the manifest, so the refusal
    // is due to the version itself: not newer than 0.3.0, a pre-release or one with build
    // metadata. "written with v" shows that the manifest must state the bare version.
    const std::vector<Case> cases = {
        {"current version", manifest("0.3.0"), "0.3.0", kWrongRelease},
        {"older", manifest("0.2.0"), "0.2.0", kWrongRelease},
        {"pre-release", manifest("0.4.0-rc.1"), "0.4.0-rc.1", kWrongRelease},
        {"build metadata", manifest("0.4.0+1"), "0.4.0+1", kWrongRelease},
        {"not the checked version", manifest(), "0.4.1", kWrongRelease},
        {"written with v", manifest("v0.4.0"), "0.4.0", kWrongRelease},
        {"schema", with("schema", 2), "0.4.0", kWrongRelease},
        {"app", with("app_id", "app.other"), "0.4.0", kWrongRelease},
        {"target", with("target", "windows-aarch64"), "0.4.0", kWrongRelease},
        {"511 bytes", portable("bytes", 511), "0.4.0", kBadArtifact},
        {"over 256 MiB", portable("bytes", kPackageLimit + 1), "0.4.0", kBadArtifact},
        {"upper-case hash", portable("sha256", std::string(64, 'A')), "0.4.0", kBadArtifact},
        {"short hash", portable("sha256", std::string(63, 'a')), "0.4.0", kBadArtifact},
        {"name", portable("name", "Varuno.exe"), "0.4.0", kBadArtifact},
        {"url", portable("url", "https://example.net/Varuno-0.4.0-windows-x64.exe"), "0.4.0",
         kBadArtifact},
        {"installer elsewhere", split, "0.4.0", kBadArtifact},
    };
    for (const auto& c : cases) {
        auto got = check(c.manifest, c.expected);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, c.sentence) << c.name;
    }
}

// Checks size, digest and header of a file against what the manifest signed for it.
TEST(PackageFile, SizeDigestAndWindowsGuiHeader) {
    TempDir dir;
    const fs::path file = dir / "Varuno.exe";
    // Writes the bytes and describes them with their true size and digest unless others are given.
    // A case with a changed header therefore passes both comparisons and is refused for the
    // header.
    auto verify = [&](const std::string& bytes, bool x64 = true,
                      std::optional<std::uint64_t> size = {},
                      std::optional<std::string> digest = {}) {
        write_file(file, bytes);
        Artifact a{"Varuno.exe", "", size.value_or(bytes.size()),
                   digest.value_or(platform::digest_hex(platform::HashKind::sha256, bytes))};
        return verify_package_file(file, a, x64);
    };
    EXPECT_TRUE(verify(executable({})));
    // The same 32-bit image is accepted when x64 is false and refused in the table below, where it
    // is true.
    PeShape x86{.machine = 0x14C, .magic = 0x10B};
    EXPECT_TRUE(verify(executable(x86), false));
    struct Case {
        std::string name;
        PeShape shape;
        std::string sentence;
    };
    // Each shape changes a sound image. An offset of 63 lies inside the 64 bytes of the DOS
    // header. In a file of 1024 bytes an offset of 1024 - 95 leaves 95 bytes, one too few.
    const std::vector<Case> cases = {
        {"32-bit", x86, kNotGui},
        {"DLL", {.characteristics = 0x2022}, kNotGui},
        {"not an image", {.characteristics = 0x0020}, kNotGui},
        {"console", {.subsystem = 3}, kNotGui},
        {"x64 with the 32-bit magic", {.magic = 0x10B}, kNotGui},
        {"short optional header", {.optional_size = 71}, kNotGui},
        {"no MZ", {.mz = false}, kNotExecutable},
        {"header inside the DOS header", {.pe_at = 63}, kNotExecutable},
        {"header past the end", {.pe_at = 1024 - 95}, kNotExecutable},
    };
    for (const auto& c : cases) {
        auto got = verify(executable(c.shape));
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, c.sentence) << c.name;
    }
    // Exactly 96 bytes remain, and that is enough: 4 for the PE signature, 20 for the file header
    // and 72 of the optional header, which is why an optional size of 71 was refused above.
    EXPECT_TRUE(verify(executable({.pe_at = 1024 - 96})));
    // The file has 1024 bytes, so a signed size of 1023 differs by one.
    EXPECT_EQ(verify(executable({}), true, 1023).error().message,
              "업데이트 파일의 종류나 크기가 달라졌습니다.");
    EXPECT_EQ(verify(executable({}), true, {}, std::string(64, '0')).error().message,
              "업데이트 파일의 SHA-256이 서명된 정보와 다릅니다. 파일을 적용하지 않았습니다.");
    // The description fits the file behind the link in size and digest. The refusal is therefore
    // for the link itself: the package has to be a regular file.
    fs::create_symlink(file, dir / "link.exe");
    Artifact a{"link.exe", "", 1024,
               platform::digest_hex(platform::HashKind::sha256, executable({}))};
    write_file(file, executable({}));
    EXPECT_EQ(verify_package_file(dir / "link.exe", a, true).error().message,
              "업데이트 파일의 종류나 크기가 달라졌습니다.");
}

}  // namespace
}  // namespace varuno::updates
