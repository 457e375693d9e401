#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "base/record.hpp"
#include "downloads/job_history.hpp"
#include "downloads/job_fixture.hpp"
#include "platform/sqlite.hpp"

using namespace varuno;
using namespace varuno::downloads;
using downloads::test::JobFixture;

namespace {

const std::string kInterrupted =
    "이전 런처가 작업을 마치기 전에 종료되었습니다. 진행 상황을 확인한 뒤 다시 요청해 주세요. "
    "검증된 파일과 다운로드 중인 부분 파일은 재사용합니다.";

std::string uuid(int n) {
    return fmt::format("00000000-0000-4000-8000-{:012}", n);
}

Job stored_job(int n, std::string status, std::string phase = "downloads") {
    return Job{uuid(n),
               "inst-" + std::to_string(n),
               std::move(status),
               std::move(phase),
               fmt::format("2025-01-01T00:{:02}:{:02}+00:00", n / 60 % 60, n % 60),
               "메시지",
               1,
               2,
               0,
               std::nullopt,
               std::nullopt};
}

struct History {
    varuno::testing::TempDir dir;
    storage::StoragePaths paths{dir.path(), dir.path() / ".minecraft"};
    std::filesystem::path db = *open_job_history(paths);

    void save(const Job& job) { ASSERT_TRUE(save_job_history(db, job)); }

    void put_row(const std::string& id, const std::string& json, const std::string& created) {
        auto conn = platform::Database::open(db).value();
        auto st = conn.prepare("INSERT INTO job_history VALUES(?1,?2,?3)").value();
        ASSERT_TRUE(st.bind_text(1, id));
        ASSERT_TRUE(st.bind_text(2, json));
        ASSERT_TRUE(st.bind_text(3, created));
        ASSERT_TRUE(st.run());
    }

    std::vector<std::string> column(const std::string& sql) {
        auto conn = platform::Database::open(db).value();
        auto st = conn.prepare(sql).value();
        std::vector<std::string> out;
        while (st.step().value()) out.push_back(st.column_text(0));
        return out;
    }
};

TEST(JobHistory, SavingAgainKeepsTheFirstCreationTime) {
    History h;
    Job job = stored_job(1, "queued");
    h.save(job);
    job.status = "completed";
    job.created_at = "2030-01-01T00:00:00+00:00";
    h.save(job);
    EXPECT_EQ(h.column("SELECT created FROM job_history"),
              std::vector<std::string>{"2025-01-01T00:00:01+00:00"});
    EXPECT_EQ(h.column("SELECT json FROM job_history"),
              std::vector<std::string>{record::write(job)});
}

TEST(JobHistory, MessageIsMaskedAndCutToWholeCharacters) {
    History h;
    Job job = stored_job(1, "completed");
    job.message = "실패 access_token=abc.DEF-123 " + std::string(5000, 'x');
    h.save(job);
    const Job back = *record::read<Job>(h.column("SELECT json FROM job_history").at(0));
    const std::string masked = "실패 access_token=[가림] ";
    EXPECT_EQ(back.message, masked + std::string(4096 - 21, 'x'));

    // Korean text is cut by characters, not bytes.
    EXPECT_EQ(cut_chars("가나다라", 2), "가나");
    EXPECT_EQ(cut_chars("가나", 4096), "가나");
    EXPECT_EQ(cut_chars(std::string(5000, 'a'), 4096).size(), 4096u);
}

TEST(JobHistory, TheSubjectComesBackCutToItsLimit) {
    History h;
    Job named = stored_job(1, "failed");
    named.subject = "Sodium 제거";
    Job long_named = stored_job(2, "completed");
    long_named.subject = std::string(300, 's') + " 추가";
    h.save(named);
    h.put_row(uuid(2), record::write(long_named), long_named.created_at);
    h.save(stored_job(3, "completed"));
    auto listing = list_job_history(h.db).value();
    ASSERT_EQ(listing.jobs.size(), 3u);
    EXPECT_EQ(listing.jobs[0].subject, std::nullopt);
    EXPECT_EQ(listing.jobs[1].subject, std::string(kMaxSubjectChars, 's'));
    EXPECT_EQ(listing.jobs[2].subject, "Sodium 제거");
}

TEST(JobHistory, PruningKeepsTheNewestFinishedAndEveryLiveRow) {
    History h;
    for (int i = 0; i < 205; ++i)
        h.put_row(uuid(i), record::write(stored_job(i, i % 2 ? "completed" : "failed")),
                  stored_job(i, "").created_at);
    const Job game = stored_job(900, "completed", "game_running");
    const Job server = stored_job(902, "failed", "server_starting");
    for (const Job* live : {&game, &server})
        h.put_row(live->id, record::write(*live), "2000-01-01T00:00:00+00:00");  // oldest of all
    h.put_row(uuid(901), "{not json", "2000-01-01T00:00:00+00:00");
    for (int i : {300, 301}) h.save(stored_job(i, "running"));
    h.save(stored_job(302, "paused"));  // this save prunes

    EXPECT_EQ(h.column("SELECT count(*) FROM job_history WHERE json_valid(json) AND "
                       "json_extract(json,'$.status') IN ('completed','failed') AND "
                       "json_extract(json,'$.phase')='downloads'")
                  .at(0),
              "200");
    // The five oldest finished rows went.
    EXPECT_EQ(h.column("SELECT id FROM job_history WHERE id IN ('" + uuid(0) + "','" + uuid(4) +
                       "','" + uuid(5) + "') ORDER BY id"),
              (std::vector<std::string>{uuid(5)}));
    EXPECT_EQ(h.column("SELECT count(*) FROM job_history WHERE id IN ('" + game.id + "','" +
                       server.id + "','" + uuid(901) + "','" + uuid(300) + "','" + uuid(301) +
                       "','" + uuid(302) + "')")
                  .at(0),
              "6");
}

TEST(JobHistory, ListingRejectsBadRowsAndNormalisesTheRest) {
    History h;
    struct Row {
        const char* what;
        std::string id;
        std::string json;
        bool accepted;
    };
    auto with = [](int n, auto change) {
        Job job = stored_job(n, "completed");
        change(job);
        return record::write(job);
    };
    const std::vector<Row> rows = {
        {"valid", uuid(1), record::write(stored_job(1, "completed")), true},
        {"not json", uuid(2), "{", false},
        {"not a job", uuid(3), R"({"id":"x"})", false},
        {"id is a key", "inst", with(4, [](Job& j) { j.id = "inst"; }), false},
        {"id differs from row", uuid(5), with(5, [](Job& j) { j.id = uuid(55); }), false},
        {"key of 101 bytes", uuid(6),
         with(6, [](Job& j) { j.instance_id = std::string(101, 'k'); }), false},
        {"key of 100 bytes", uuid(7),
         with(7, [](Job& j) { j.instance_id = std::string(100, 'k'); }), true},
        {"phase of 65 bytes", uuid(8), with(8, [](Job& j) { j.phase = std::string(65, 'p'); }),
         false},
        {"bad time", uuid(9), with(9, [](Job& j) { j.created_at = "yesterday"; }), false},
        {"unknown status", uuid(10), with(10, [](Job& j) { j.status = "done"; }), false},
        {"json too long", uuid(11), with(11, [](Job& j) { j.message = std::string(70000, 'm'); }),
         false},
        {"braced uuid text", "{" + uuid(12) + "}",
         with(12, [](Job& j) { j.id = "{" + uuid(12) + "}"; }), true},
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        h.put_row(rows[i].id, rows[i].json, fmt::format("2025-01-01T00:00:{:02}+00:00", 59 - i));

    auto listing = list_job_history(h.db).value();
    EXPECT_TRUE(listing.some_unreadable);
    std::vector<std::string> got, want;
    for (const auto& job : listing.jobs) got.push_back(job.id);
    for (const auto& row : rows)
        if (row.accepted) want.push_back(row.id);
    EXPECT_EQ(got, want);  // newest first, which is table order here
    // Rejected rows are left where they were.
    EXPECT_EQ(h.column("SELECT count(*) FROM job_history").at(0), std::to_string(rows.size()));
}

TEST(JobHistory, ListingBringsActiveAndLiveJobsBackInterrupted) {
    History h;
    struct Case {
        const char* status;
        const char* phase;
        const char* want_status;
        const char* want_phase;
    } cases[] = {
        {"queued", "queued", "interrupted", "interrupted"},
        {"running", "downloads", "interrupted", "interrupted"},
        {"paused", "downloads", "interrupted", "interrupted"},
        {"cancelling", "downloads", "interrupted", "interrupted"},
        {"completed", "game_running", "interrupted", "interrupted"},
        {"completed", "server_starting", "interrupted", "interrupted"},
        {"completed", "game_exited", "completed", "game_exited"},
        {"failed", "downloads", "failed", "downloads"},
    };
    for (int i = 0; i < 8; ++i) {
        Job job = stored_job(i, cases[i].status, cases[i].phase);
        job.completed = 500;
        job.total = 100;
        job.bytes_per_second = 77;
        job.message = "refresh_token=abc";
        h.save(job);
    }
    auto listing = list_job_history(h.db).value();
    EXPECT_FALSE(listing.some_unreadable);
    ASSERT_EQ(listing.jobs.size(), 8u);
    for (const auto& job : listing.jobs) {
        const int i = std::stoi(job.id.substr(24));
        const bool interrupted = std::string(cases[i].want_status) == "interrupted";
        EXPECT_EQ(job.status, cases[i].want_status) << i;
        EXPECT_EQ(job.phase, cases[i].want_phase) << i;
        EXPECT_EQ(job.message, interrupted ? kInterrupted : "refresh_token=[가림]") << i;
        EXPECT_EQ(job.completed, 100u) << i;
        EXPECT_EQ(job.bytes_per_second, 0u) << i;
    }
}

TEST(JobHistory, AnInterruptedImportSaysItWasUndone) {
    History h;
    Job job = stored_job(1, "running", "official-import-copy");
    job.instance_id = std::string(key_prefix::official_import) + "scan-1";
    h.save(job);
    auto listing = list_job_history(h.db).value();
    ASSERT_EQ(listing.jobs.size(), 1u);
    EXPECT_EQ(listing.jobs[0].status, "interrupted");
    EXPECT_EQ(listing.jobs[0].message,
              "이전 런처가 가져오기를 마치기 전에 종료되었습니다. 마치지 못한 가져오기의 파일은 "
              "정리했습니다. 인스턴스 목록을 확인한 뒤 필요하면 다시 가져와 주세요.");
}

TEST(JobHistory, OnlyTheNewest200AreRead) {
    History h;
    for (int i = 0; i < 250; ++i) {
        Job job = stored_job(i, "completed", "game_running");  // never pruned
        h.put_row(job.id, record::write(job), job.created_at);
    }
    auto listing = list_job_history(h.db).value();
    ASSERT_EQ(listing.jobs.size(), 200u);
    EXPECT_EQ(listing.jobs.front().id, uuid(249));
    EXPECT_EQ(listing.jobs.back().id, uuid(50));
}

TEST(JobHistory, RestoreStoresInterruptedJobsAndReportsUnreadableRows) {
    JobFixture f;
    auto [id, control] = f.create("inst");
    f.jobs->set_job_running(id, "downloads", "받는 중");
    {
        auto conn = platform::Database::open(f.jobs->history_path()).value();
        ASSERT_TRUE(conn.execute(
            "INSERT INTO job_history VALUES('broken','[1,2','2025-01-01T00:00:00+00:00')"));
    }
    f.jobs->flush_history();
    auto restored = f.restore();
    EXPECT_EQ(restored->read_job_history_notice(),
              "이전 작업 기록 일부를 읽지 못했습니다. 손상된 기록은 보존했습니다.");
    const Job job = restored->find_job(id).value();
    EXPECT_EQ(job.status, "interrupted");
    EXPECT_EQ(restored->find_control(id), nullptr);

    // Stored as interrupted: a third start finds it already so.
    restored->flush_history();
    auto conn = platform::Database::open(f.jobs->history_path()).value();
    const auto json =
        platform::query_single_text(conn, "SELECT json FROM job_history WHERE id=?1", id);
    EXPECT_EQ(record::read<Job>(json.value().value())->status, "interrupted");
    EXPECT_EQ(f.jobs->read_job_history_notice(), std::nullopt);
}

TEST(JobHistory, AFailedSaveBecomesTheNoticeAndTheJobGoesOn) {
    varuno::testing::TempDir dir;
    auto clock = std::make_shared<base::FakeClock>();
    JobManager jobs(dir.path() / "missing" / "launcher.sqlite3", clock);
    auto rx = jobs.subscribe();
    auto created = jobs.create_job("inst");
    ASSERT_TRUE(created);
    jobs.set_job_running(created->id, "downloads", "받는 중");
    jobs.flush_history();
    EXPECT_EQ(jobs.read_job_history_notice(),
              "작업 기록을 저장하지 못했습니다. 현재 작업은 계속 진행됩니다. 저장 공간과 권한을 "
              "확인해 주세요.");
    EXPECT_EQ(jobs.find_job(created->id)->phase, "downloads");
    EXPECT_EQ(rx.try_recv().status, base::RecvStatus::value);
}

// A history write never holds the job list: while one is stuck, the list is read, other jobs
// change and are published, and the rows are stored afterwards in the order of the changes.
TEST(JobHistory, RowsAreWrittenOutsideTheJobListInChangeOrder) {
    varuno::testing::TempDir dir;
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::mutex written_mutex;
    std::vector<std::string> written;
    bool first = true;
    SaveHistory save = [&](const std::filesystem::path&, const Job& job) -> Status {
        if (std::exchange(first, false)) {
            entered.set_value();
            released.wait();
        }
        std::lock_guard lock(written_mutex);
        written.push_back(job.instance_id + ":" + job.status);
        return {};
    };
    auto jobs = std::make_shared<JobManager>(dir.path() / "launcher.sqlite3",
                                             std::make_shared<base::FakeClock>(), save);
    auto rx = jobs->subscribe();
    auto a = jobs->create_job("a");
    ASSERT_TRUE(a);
    entered.get_future().wait();  // the writer is stuck on the first row

    auto reader = std::async(std::launch::async, [&] {
        auto b = jobs->create_job("b");
        jobs->set_job_running(a->id, "downloads", "");
        jobs->set_job_status(b->id, "running", "", 0, 0);
        return jobs->list_jobs().size();
    });
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "a job change waited for the history write";
    EXPECT_EQ(reader.get(), 2u);
    EXPECT_EQ(rx.try_recv().value->instance_id, "a");
    EXPECT_EQ(rx.try_recv().value->instance_id, "b");

    release.set_value();
    jobs->flush_history();
    // b's two rows fold into its latest; a's running row comes after b's first.
    EXPECT_EQ(written, (std::vector<std::string>{"a:queued", "b:running", "a:running"}));
}

}  // namespace
