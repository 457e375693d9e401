/*
 * Runs extract_natives on archives built in a temporary folder, then compares the files on disk
 * and the error text with what is expected. make_zip turns lists of entries, some with chosen
 * modes, declared sizes or checksums, into archive bytes; write_file stores them and files_in
 * reads the result back. The first test walks a table with an empty output folder for each case.
 * The other two start from a folder that already holds files or a link, to check replacement and
 * restoring. Messages are compared in full, so rewording one in the extractor means changing it
 * here too.
 */
#include "minecraft/natives.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "minecraft/zip_maker.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using varuno::minecraft::extract_natives;
using varuno::testing::make_zip;
using varuno::testing::read_file;
using varuno::testing::TempDir;
using varuno::testing::write_file;
using varuno::testing::ZipEntry;

namespace {

// With the 4 bytes of good.so, 4 + 268435456 + (268435456 - 4) gives 536870912 bytes, exactly 512
// MiB; the "one byte over" case adds 1 to that. Only the declared sizes are this large, the stored
// data is one byte each.
constexpr std::uint32_t kHalfLimit = 256u * 1024 * 1024;

// Every file below `dir` (links included) with its content.
std::map<std::string, std::string> files_in(const fs::path& dir) {
    // Keys are paths relative to `dir`, so results from different temporary folders compare equal.
    // Plain folders are left out, so an empty folder that stays behind does not show up.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // The link check must come first: is_regular_file follows links, so a link to a file would
        // otherwise be recorded with its target's content.
        if (e.is_symlink())
            out[e.path().lexically_relative(dir)] = "->";
        else if (e.is_regular_file())
            out[e.path().lexically_relative(dir)] = read_file(e.path());
    }
    return out;
}

struct NativesCase {
    std::string what;
    std::vector<ZipEntry> entries;
    std::string failure;  // empty: success
    // The exact content of the output folder afterwards, also for a refused archive, where it is
    // empty.
    std::map<std::string, std::string> unpacked;
};

TEST(ExtractNatives, UnpacksOrRefusesWholeArchives) {
    // Placed ahead of the faulty entry in most failing cases, so that a valid file comes before
    // the refusal and must still not remain.
    const ZipEntry good{"good.so", "fine"};
    std::string big;
    // Over 400,000 bytes of text that repeats every 97 lines, so it deflates to far less than its
    // real size.
    for (int i = 0; i < 20000; ++i) big += "lwjgl native code " + std::to_string(i % 97) + "\n";
    const std::vector<NativesCase> cases = {
        {"manifest and folders only",
         {{"META-INF/MANIFEST.MF", "m"}, {"META-INF/X.SHA1", "s"}, {"linux/", ""}, {"win\\", ""}},
         "",
         {}},
        {"nested entry",
         {{"linux/x64/liblwjgl.so", "lwjgl"}, good},
         "",
         {{"linux/x64/liblwjgl.so", "lwjgl"}, {"good.so", "fine"}}},
        {"plain Unix file mode", {{"a.so", "a", 0100644}}, "", {{"a.so", "a"}}},
        {"parent escape", {good, {"../evil.so", "x"}}, "저장 경로를 벗어날 수 없습니다.", {}},
        {"absolute name", {good, {"/tmp/evil.so", "x"}}, "저장 경로를 벗어날 수 없습니다.", {}},
        {"colon", {good, {"c:evil.so", "x"}}, "안전하지 않은 파일 경로입니다.", {}},
        {"backslash", {good, {"a\\evil.so", "x"}}, "안전하지 않은 파일 경로입니다.", {}},
        {"link entry",
         {good, {"link.so", "/etc/passwd", 0120777}},
         "네이티브 압축 파일의 링크를 거부했습니다.",
         {}},
        {"declared sizes one byte over the limit",
         {good, {"a.so", "a", {}, kHalfLimit}, {"b.so", "b", {}, kHalfLimit - 4 + 1}},
         "네이티브 압축 파일 제한 초과",
         {}},
        // Exactly at the limit passes the total; the short data then fails the copy.
        {"declared sizes exactly at the limit",
         {good, {"a.so", "a", {}, kHalfLimit}, {"b.so", "b", {}, kHalfLimit - 4}},
         "Zip archive inconsistent",
         {}},
        {"data longer than declared",
         {good, {"long.so", "0123456789", {}, 4}},
         "압축 파일 크기 오류",
         {}},
        {"damaged entry", {good, {"bad.so", "payload", {}, {}, 0x12345678}}, "CRC error", {}},
        // Published native archives are compressed.
        {"deflated entries",
         {{.name = "linux/x64/liblwjgl.so", .data = big, .deflated = true},
          {.name = "empty.so", .data = "", .deflated = true},
          {.name = "small.so", .data = "tiny", .deflated = true}},
         "",
         {{"linux/x64/liblwjgl.so", big}, {"empty.so", ""}, {"small.so", "tiny"}}},
        {"damaged deflated entry",
         {{.name = "good.so", .data = "fine", .deflated = true},
          {.name = "bad.so", .data = big, .crc = 0x12345678, .deflated = true}},
         "CRC error",
         {}},
        {"deflated data longer than declared",
         {{.name = "long.so", .data = big, .declared_size = 100, .deflated = true}},
         "압축 파일 크기 오류",
         {}},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so files left by one archive cannot hide or cause a failure
        // in the next.
        TempDir dir;
        const fs::path jar = dir / "n.jar";
        const fs::path out = dir / "natives";
        fs::create_directories(out);
        write_file(jar, make_zip(c.entries));
        auto r = extract_natives(jar, out);
        if (c.failure.empty()) {
            EXPECT_TRUE(r) << c.what << ": " << r.error().message;
        } else {
            // Must be fatal, since r.error() may only be read when r holds an error; a wrong
            // success therefore also ends the remaining cases.
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error().message, c.failure) << c.what;
        }
        // Nothing half-unpacked: no temporary file, no file of a failed archive.
        EXPECT_EQ(files_in(out), c.unpacked) << c.what;
        // From dir/natives the name "../evil.so" lands here, outside the folder that files_in(out)
        // looks at.
        EXPECT_FALSE(fs::exists(dir / "evil.so")) << c.what;
    }
}

TEST(ExtractNatives, ReplacesFilesButNotThroughLinks) {
    TempDir dir;
    const fs::path out = dir / "natives";
    fs::create_directories(out / "linux");
    write_file(out / "linux/a.so", "old");
    write_file(dir / "n.jar", make_zip({{"linux/a.so", "new"}}));
    ASSERT_TRUE(extract_natives(dir / "n.jar", out));
    EXPECT_EQ(read_file(out / "linux/a.so"), "new");

    fs::create_directories(dir / "outside");
    // Unpacking "sub/x.so" through this link would create the file in dir/outside, which must
    // still be empty at the end.
    fs::create_directory_symlink(dir / "outside", out / "sub");
    write_file(dir / "m.jar", make_zip({{"sub/x.so", "x"}}));
    auto r = extract_natives(dir / "m.jar", out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "링크 경로는 사용할 수 없습니다.");
    EXPECT_TRUE(fs::is_empty(dir / "outside"));

    write_file(dir / "junk.jar", "not an archive");
    auto junk = extract_natives(dir / "junk.jar", out);
    ASSERT_FALSE(junk);
    EXPECT_EQ(junk.error().message, "Not a zip archive");
}

// A failure late in the archive leaves the folder as it was: files it held keep their content,
// and nothing of the archive stays.
TEST(ExtractNatives, FailureKeepsWhatTheFolderHeld) {
    TempDir dir;
    const fs::path out = dir / "natives";
    fs::create_directories(out / "linux");
    write_file(out / "linux/a.so", "old a");
    write_file(out / "b.so", "old b");
    // Taken before the archive is unpacked; comparing whole maps catches changed content, missing
    // files and added files alike.
    const std::map<std::string, std::string> before = files_in(out);
    // The entry with the wrong checksum comes last, after two that replace existing files, one
    // deflated and one stored, and one that is new. All three have to be undone.
    write_file(dir / "n.jar", make_zip({{.name = "linux/a.so", .data = "new a", .deflated = true},
                                        {.name = "b.so", .data = "new b"},
                                        {.name = "c.so", .data = "new c"},
                                        {.name = "bad.so", .data = "x", .crc = 1}}));
    auto r = extract_natives(dir / "n.jar", out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "CRC error");
    EXPECT_EQ(files_in(out), before);

    // The same names a second time in one archive: the later entry is the file.
    write_file(dir / "twice.jar", make_zip({{"b.so", "first"}, {"b.so", "second"}}));
    ASSERT_TRUE(extract_natives(dir / "twice.jar", out));
    EXPECT_EQ(read_file(out / "b.so"), "second");
    // Only linux/a.so and b.so: the repeated name adds no second file, and c.so from the failed
    // archive has not come back.
    EXPECT_EQ(files_in(out).size(), 2u);
}

}  // namespace
