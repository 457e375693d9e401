// A full disk on the download road: the system's refusal carries its code, and a job that ends on
// it is told with the data folder and the room it still needs, never in the system's words. The
// room is what the rest of the download really takes: whole blocks, less what kept part files
// hold; where nothing counted it, the disk is said to be full.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <regex>

#include "base/clock.hpp"
#include "downloads/download_batch.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job_fixture.hpp"
#include "downloads/no_space.hpp"
#include "fakes/fake_https.hpp"
#include "platform/hashing.hpp"
#include "storage/file_walk.hpp"
#include "support/small_disk.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::downloads;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMib = 1024 * 1024;

std::string full_sentence(const fs::path& root) {
    return "데이터 폴더(" + storage::path_text(root) +
           ")가 있는 디스크가 가득 찼습니다. 공간을 확보한 뒤 다시 시도해 주세요.";
}

}  // namespace

TEST(NoSpace, AFullDiskIsToldWithTheDataFolderAndNoFigureWhereNothingCountedTheRest) {
    EXPECT_TRUE(is_no_space(fail_os(ENOSPC).error()));
    EXPECT_TRUE(is_no_space(fail_os(EDQUOT).error()));
    EXPECT_FALSE(is_no_space(fail_os(EACCES).error()));

    varuno::testing::TempDir dir;
    JobManager jobs(dir.path() / "launcher.sqlite3", std::make_shared<base::FakeClock>());
    const auto ends_full = [&](std::optional<std::uint64_t> counted) {
        auto created = jobs.create_job("inst");
        EXPECT_TRUE(created);
        jobs.set_job_running(created->id, "downloads", "받는 중");
        // The job's byte counts say nothing of the room its files take on the disk.
        jobs.set_job_status(created->id, "running", "받는 중", 1ull << 20, 1ull << 50);
        created->control->note_room_short(counted);
        jobs.finish_job(created->id, TaskOutcome(std::unexpected(TaskError(fail_os(ENOSPC).error()))));
        return jobs.find_job(created->id)->message;
    };
    EXPECT_EQ(ends_full(std::nullopt), full_sentence(dir.path()));
    // Counted, but the rest fits now: the disk was full, nothing more to say.
    EXPECT_EQ(ends_full(0), full_sentence(dir.path()));
    EXPECT_EQ(ends_full(kMib + 1),
              "데이터 폴더(" + storage::path_text(dir.path()) +
                  ")가 있는 디스크에 공간이 부족합니다. 이 작업에 1.1 MiB가 더 필요합니다. 공간을 "
                  "확보한 뒤 다시 시도해 주세요.");
    // Another failure keeps its own words.
    auto other = jobs.create_job("other");
    ASSERT_TRUE(other);
    jobs.finish_job(other->id, TaskOutcome(std::unexpected(TaskError(fail_os(EACCES).error()))));
    EXPECT_EQ(jobs.find_job(other->id)->message, os_error_text(EACCES));
    // A disk with room: a record that could not be stored keeps the plain notice.
    EXPECT_EQ(history_save_notice(dir.path()), std::string(message::history_save_failed));
}

// A large file whose first part was kept by an earlier stop and many small files in folders
// still to be made, on a small disk that fills. Each figure told is room that is really needed:
// with a little less given back the job fails again, short by no more than the rounding, and
// with the figure given back it completes.
TEST(NoSpace, TheRoomToldIsWhatTheRestOfTheDownloadReallyTakes) {
    test::JobFixture f;
    const fs::path disk = f.dir.path() / "disk";
    varuno::testing::SmallDisk small(disk, "16m");
    if (!small.mounted()) GTEST_SKIP() << small.reason();

    fakes::FakeHttps fake;
    auto client = build_http_client(fake.client_options()).value();
    const std::string host = "https://resources.download.minecraft.net/objects/";
    std::vector<DownloadItem> items;
    std::uint64_t total = 0;
    const auto add = [&](const fs::path& path, std::string body) {
        const std::string url = host + std::to_string(items.size());
        items.push_back({url, path, body.size(),
                         {ChecksumKind::sha1, platform::digest_hex(platform::HashKind::sha1, body)}});
        total += body.size();
        fake.serve(url, std::move(body));
    };
    std::string jar(12 * kMib, '\0');
    for (std::size_t i = 0; i < jar.size(); ++i) jar[i] = static_cast<char>('a' + i % 23);
    add(disk / "versions" / "1.21" / "1.21.jar", jar);
    for (int i = 0; i < 300; ++i)
        add(disk / "assets" / "objects" / std::to_string(i % 30) / ("small-" + std::to_string(i)),
            std::string(100, static_cast<char>('a' + i % 26)));
    // An earlier stop kept the jar's first 10 MiB.
    fs::create_directories(items[0].path.parent_path());
    varuno::testing::write_file(part_file_path(items[0].path), jar.substr(0, 10 * kMib));
    ASSERT_TRUE(small.fill_leaving(kMib));

    // One try of the whole download as a job: its final sentence.
    const auto attempt = [&]() {
        auto task = f.create("instance-1");
        f.jobs->set_job_running(task.id, phase::downloads, "받는 중");
        f.jobs->set_job_status(task.id, status::running, "받는 중", 0, total);
        reset_job_rate(*task.control);
        Status done = download_batch(items, *client, *task.control, *f.jobs, task.id);
        f.jobs->finish_job(task.id, done ? TaskOutcome() : TaskOutcome(std::unexpected(TaskError(done.error()))));
        return f.job(task.id);
    };
    // The figure told, in bytes (its tenths of a MiB).
    const std::regex told("^데이터 폴더\\(.*\\)가 있는 디스크에 공간이 부족합니다\\. 이 작업에 ([0-9]+)\\.([0-9]) MiB가 "
                          "더 필요합니다\\. 공간을 확보한 뒤 다시 시도해 주세요\\.$");
    const auto figure = [&](const Job& job) -> std::uint64_t {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(job.message, m, told)) << job.message;
        if (m.empty()) return 0;
        return (std::stoull(m[1]) * 10 + std::stoull(m[2])) * kMib / 10;
    };

    const Job first = attempt();
    ASSERT_EQ(first.status, status::failed);
    const std::uint64_t asked = figure(first);
    // The jar's last 2 MiB and a block for each small file, less the 1 MiB left: counted as file
    // bytes from the start, it would have been more than 12 MiB.
    EXPECT_GE(asked, 2 * kMib) << first.message;
    EXPECT_LE(asked, 3 * kMib) << first.message;
    EXPECT_TRUE(fs::exists(part_file_path(items[0].path)));

    // A fifth of a MiB less than asked is not enough, and the next figure is what was kept back.
    ASSERT_TRUE(small.give_back(asked - kMib / 5));
    const Job second = attempt();
    ASSERT_EQ(second.status, status::failed) << second.message;
    const std::uint64_t again = figure(second);
    EXPECT_GE(again, kMib / 10) << second.message;
    EXPECT_LE(again, 3 * kMib / 10) << second.message;

    ASSERT_TRUE(small.give_back(again));
    const Job third = attempt();
    EXPECT_EQ(third.status, status::completed) << third.message;
    EXPECT_EQ(varuno::testing::read_file(items[0].path), jar);
    for (const DownloadItem& item : items) EXPECT_EQ(fs::file_size(item.path), item.size);
}
