// A full disk on the download road: the system's refusal carries its code, and a job that ends on
// it is told with the data folder and the room it still needs, never in the system's words.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "base/clock.hpp"
#include "downloads/job_manager.hpp"
#include "downloads/no_space.hpp"
#include "storage/file_walk.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::downloads;

TEST(NoSpace, AFullDiskIsToldWithTheDataFolderAndTheRoomTheJobNeeds) {
    EXPECT_TRUE(is_no_space(fail_os(ENOSPC).error()));
    EXPECT_TRUE(is_no_space(fail_os(EDQUOT).error()));
    EXPECT_FALSE(is_no_space(fail_os(EACCES).error()));

    varuno::testing::TempDir dir;
    const std::string folder = storage::path_text(dir.path());
    JobManager jobs(dir.path() / "launcher.sqlite3", std::make_shared<base::FakeClock>());
    auto created = jobs.create_job("inst");
    ASSERT_TRUE(created);
    // More than any disk holds, so whatever this one has free, the rest is still needed.
    const std::uint64_t total = 1ull << 50;
    jobs.set_job_running(created->id, "downloads", "받는 중");
    jobs.set_job_status(created->id, "running", "받는 중", 1ull << 20, total);
    jobs.finish_job(created->id, TaskOutcome(std::unexpected(TaskError(fail_os(ENOSPC).error()))));
    const std::string told = jobs.find_job(created->id)->message;
    EXPECT_TRUE(told.starts_with("데이터 폴더(" + folder + ")가 있는 디스크에 공간이 부족합니다. 이 작업에 "))
        << told;
    EXPECT_NE(told.find(" MiB가 더 필요합니다."), std::string::npos) << told;
    EXPECT_EQ(told.find(os_error_text(ENOSPC)), std::string::npos) << told;

    // Nothing left to bring in, or room enough again: the disk is said to be full.
    EXPECT_EQ(no_space_sentence(dir.path(), 0),
              "데이터 폴더(" + folder + ")가 있는 디스크가 가득 찼습니다. 공간을 확보한 뒤 다시 시도해 주세요.");
    // Another failure keeps its own words.
    auto other = jobs.create_job("other");
    ASSERT_TRUE(other);
    jobs.finish_job(other->id, TaskOutcome(std::unexpected(TaskError(fail_os(EACCES).error()))));
    EXPECT_EQ(jobs.find_job(other->id)->message, os_error_text(EACCES));
    // A disk with room: a record that could not be stored keeps the plain notice.
    EXPECT_EQ(history_save_notice(dir.path()), std::string(message::history_save_failed));
}
