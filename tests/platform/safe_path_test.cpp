#include "platform/safe_path.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/testing.hpp"

namespace fs = std::filesystem;
using varuno::platform::resolve_safe_path;
using varuno::platform::write_file_atomic;
using varuno::testing::TempDir;

namespace {

const std::string kUnsafe = "안전하지 않은 파일 경로입니다.";
const std::string kEscape = "저장 경로를 벗어날 수 없습니다.";
const std::string kLink = "링크 경로는 사용할 수 없습니다.";

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct PathCase {
    std::string relative;
    std::string joined;  // below the base; empty when refused
    std::string message;
};

// Each case joins to its path, or is refused with its sentence.
void expect_cases(const fs::path& base, const std::vector<PathCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        auto r = resolve_safe_path(base, c.relative);
        if (c.message.empty()) {
            ASSERT_TRUE(r.has_value()) << r.error().message;
            EXPECT_EQ(r->native(), (base / c.joined).native());
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message, c.message);
        }
    }
}

TEST(ResolveSafePath, JoinsPlainPartsAndRefusesTheRest) {
    TempDir tmp;
    const std::vector<PathCase> cases = {
        {"a/b.jar", "a/b.jar", ""},
        {"a//b/", "a/b", ""},
        {"a/./b", "a/b", ""},
        {"a/.", "a", ""},
        {"a/.hidden", "a/.hidden", ""},
        {"x/y/z/deep.txt", "x/y/z/deep.txt", ""},
        {"", "", kUnsafe},
        {"C:x", "", kUnsafe},
        {"a\\b", "", kUnsafe},
        {"..\\a", "", kUnsafe},  // the backslash rule comes first
        {"../a:b", "", kUnsafe},
        {"./a", "", kEscape},
        {".", "", kEscape},
        {"a/../b", "", kEscape},
        {"a/..", "", kEscape},
        {"..", "", kEscape},
        {"/etc/x", "", kEscape},
        {"/", "", kEscape},
        {"//a", "", kEscape},
        {std::string("a\0b", 3), "", kUnsafe},
        {std::string("\0", 1), "", kUnsafe},
    };
    expect_cases(tmp.path(), cases);
}

TEST(ResolveSafePath, RefusesEveryLinkBelowTheBase) {
    TempDir tmp;
    fs::create_directories(tmp / "real/sub");
    fs::create_directory_symlink(tmp / "real", tmp / "inside");  // points inside the base
    fs::create_symlink(tmp / "nowhere", tmp / "dangling");
    fs::create_symlink("/etc/hostname", tmp / "real/out");
    const std::vector<PathCase> cases = {
        {"inside/sub", "", kLink},
        {"inside", "", kLink},
        {"dangling", "", kLink},
        {"dangling/later/file", "", kLink},
        {"real/out", "", kLink},
        {"inside/../real", "", kEscape},  // all parts are checked before any link
        {"real/sub/new/file", "real/sub/new/file", ""},
        // The system would cut the name at the NUL and go through the link.
        {std::string("real/out\0/x", 11), "", kUnsafe},
        {std::string("dangling\0", 9), "", kUnsafe},
    };
    expect_cases(tmp.path(), cases);
}

TEST(ResolveSafePath, BaseItselfIsNeverChecked) {
    TempDir tmp;
    fs::create_directory(tmp / "real");
    fs::create_directory_symlink(tmp / "real", tmp / "base");
    auto linked = resolve_safe_path(tmp / "base", "a.txt");
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(*linked, tmp / "base" / "a.txt");

    auto missing = resolve_safe_path(tmp / "absent", "a/b");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, tmp / "absent" / "a" / "b");

    // The joined path still has to reach the system whole.
    auto cut = resolve_safe_path(tmp / std::string("base\0x", 6), "a.txt");
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().message, kUnsafe);
}

TEST(ResolveSafePath, UnreadablePartsArePassedOver) {
    TempDir tmp;
    // A file used as a folder cannot be looked into (ENOTDIR); the walk goes on.
    varuno::testing::write_file(tmp / "file", "x");
    auto r = resolve_safe_path(tmp.path(), "file/below");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, tmp / "file" / "below");
}

TEST(WriteFileAtomic, ReplacesOrCreatesWithNothingLeftBehind) {
    TempDir tmp;
    const auto target = tmp / "doc.json";
    ASSERT_TRUE(write_file_atomic(target, "first").has_value());
    EXPECT_EQ(varuno::testing::read_file(target), "first");

    const std::string big(300 * 1024, 'z');  // more than one write on most pipes and files
    ASSERT_TRUE(write_file_atomic(target, big).has_value());
    EXPECT_EQ(varuno::testing::read_file(target), big);
    ASSERT_TRUE(write_file_atomic(target, "").has_value());
    EXPECT_EQ(varuno::testing::read_file(target), "");
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"doc.json"});
}

TEST(WriteFileAtomic, FailuresLeaveTheTargetAndNoTemporaryFile) {
    TempDir tmp;
    // The folder must already exist; nothing is created.
    auto missing = write_file_atomic(tmp / "absent" / "doc.json", "x");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "No such file or directory");
    EXPECT_TRUE(names_in(tmp.path()).empty());

    // Renaming a file over a folder fails after the temporary file was written.
    fs::create_directory(tmp / "folder");
    varuno::testing::write_file(tmp / "folder" / "keep", "k");
    auto over_dir = write_file_atomic(tmp / "folder", "x");
    ASSERT_FALSE(over_dir.has_value());
    EXPECT_EQ(over_dir.error().message, "Is a directory");
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"folder"});
    EXPECT_EQ(names_in(tmp / "folder"), std::vector<std::string>{"keep"});
}

// A file size limit makes the write itself fail part-way, after some bytes went out.
TEST(WriteFileAtomic, FailedWriteKeepsTheOldContent) {
    TempDir tmp;
    const auto target = tmp / "doc.json";
    varuno::testing::write_file(target, "old content");

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = write_file_atomic(target, std::string(4096, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "File too large");
    EXPECT_EQ(varuno::testing::read_file(target), "old content");
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"doc.json"});
}

// A reader holding the old file keeps seeing all of it: the new content arrives under a new inode.
TEST(WriteFileAtomic, OpenReaderSeesTheCompleteOldContent) {
    TempDir tmp;
    const auto target = tmp / "doc.json";
    varuno::testing::write_file(target, "old content");
    std::ifstream reader(target, std::ios::binary);
    ASSERT_TRUE(write_file_atomic(target, "new").has_value());
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "old content");
    EXPECT_EQ(varuno::testing::read_file(target), "new");
}

}  // namespace
