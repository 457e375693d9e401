// Moving a file without replacing: with the kernel's no-replace rename, and through a second link
// where the file system refuses that flag.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/files.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

int refuse_flag(const char*, const char*) {
    errno = EINVAL;
    return -1;
}

TEST(MoveFileNoReplace, NeverReplacesAnExistingName) {
    vt::TempDir dir;
    for (auto rename_file :
         {static_cast<int (*)(const char*, const char*)>(nullptr), &refuse_flag}) {
        SCOPED_TRACE(rename_file ? "link fallback" : "renameat2");
        vt::write_file(dir / "from", "mine");
        vt::write_file(dir / "taken", "theirs");
        auto refused = platform::move_file_no_replace(dir / "from", dir / "taken", rename_file);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "File exists");
        EXPECT_EQ(vt::read_file(dir / "from"), "mine");
        EXPECT_EQ(vt::read_file(dir / "taken"), "theirs");

        ASSERT_TRUE(platform::move_file_no_replace(dir / "from", dir / "free", rename_file));
        EXPECT_FALSE(fs::exists(dir / "from"));
        EXPECT_EQ(vt::read_file(dir / "free"), "mine");
        fs::remove(dir / "free");
    }
}

}  // namespace
