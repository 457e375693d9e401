#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/thread_pool.hpp>
#include <functional>

#include "base/record.hpp"
#include "downloads/job_fixture.hpp"
#include "downloads/job_ticker.hpp"

using namespace varuno;
using namespace varuno::downloads;
using namespace std::chrono_literals;
using downloads::test::JobFixture;

namespace {

TEST(JobRecord, FailureHintIsLeftOutWhenNoneAndLastWhenSet) {
    Job job{"6f1c2a4e-8b3d-4c5e-9f70-112233445566",
            "inst",
            "failed",
            "account",
            "2025-03-01T09:15:00.250+00:00",
            "계정",
            1,
            2,
            3,
            std::nullopt,
            std::nullopt};
    const std::string plain =
        R"({"id":"6f1c2a4e-8b3d-4c5e-9f70-112233445566","instance_id":"inst","status":"failed",)"
        R"("phase":"account","created_at":"2025-03-01T09:15:00.250+00:00","message":"계정",)"
        R"("completed":1,"total":2,"bytes_per_second":3)";
    EXPECT_EQ(record::write(job), plain + "}");
    job.failure_hint = FailureHint::select_account;
    EXPECT_EQ(record::write(job), plain + R"(,"failure_hint":"select_account"})");
    EXPECT_EQ(*record::read<Job>(record::write(job)), job);
    job.failure_hint.reset();
    job.subject = "Sodium 제거";
    EXPECT_EQ(record::write(job), plain + R"(,"subject":"Sodium 제거"})");

    EXPECT_EQ(record::write(PrefetchSlot{"p", "o", std::nullopt}),
              R"({"parent":"p","owner":"o","requested":null})");
}

TEST(Jobs, CreateGivesAQueuedJobAndNoEvent) {
    JobFixture f;
    auto [id, control] = f.create("inst");
    const Job job = f.job(id);
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(job.instance_id, "inst");
    EXPECT_EQ(job.status, "queued");
    EXPECT_EQ(job.phase, "queued");
    EXPECT_EQ(job.message, "다운로드 대기 중");
    EXPECT_EQ(job.created_at, "2025-03-01T00:00:00+00:00");
    EXPECT_EQ(f.jobs->find_control(id), control);
    EXPECT_TRUE(f.published().empty());
}

TEST(Jobs, AJobKeepsTheNameOfWhatItWorksOnCutToItsLimit) {
    JobFixture f;
    auto named = f.jobs->create_job("mods:a", "Sodium 제거");
    ASSERT_TRUE(named);
    EXPECT_EQ(f.job(named->id).subject, "Sodium 제거");
    std::string long_title;
    for (int i = 0; i < 200; ++i) long_title += "가";
    auto long_named = f.jobs->create_job("resources:a", long_title + " 추가");
    ASSERT_TRUE(long_named);
    EXPECT_EQ(f.job(long_named->id).subject, long_title.substr(0, kMaxSubjectChars * 3));
    EXPECT_EQ(f.job(f.create("inst").id).subject, std::nullopt);
    // Its end says what was done.
    f.jobs->finish_job(named->id, TaskOutcome{});
    EXPECT_EQ(f.job(named->id).message, "Sodium 제거 완료");
    // Files the mod cache gave are said after what was done.
    auto reusing = f.jobs->create_job("mods:b", "Sodium 설치");
    ASSERT_TRUE(reusing);
    f.jobs->find_control(reusing->id)->reused = 3 * 1024 * 1024;
    f.jobs->finish_job(reusing->id, TaskOutcome{});
    EXPECT_EQ(f.job(reusing->id).message, "Sodium 설치 완료 · 모드 캐시 3.00 MiB 재사용");
}

TEST(Jobs, OneActiveJobPerKey) {
    JobFixture f;
    const std::string refusal = "이 인스턴스의 작업이 이미 진행 중입니다.";
    auto first = f.create("inst");
    for (const char* state : {"queued", "running", "paused", "cancelling"}) {
        f.jobs->set_job_status(first.id, state, "", 0, 0);
        auto again = f.jobs->create_job("inst");
        ASSERT_FALSE(again) << state;
        EXPECT_EQ(again.error().message, refusal);
    }
    EXPECT_TRUE(f.jobs->create_job("inst-other"));
    EXPECT_TRUE(f.jobs->create_job("server:inst"));  // keys compare as exact text
    f.jobs->finish_job(first.id, Status{});
    EXPECT_TRUE(f.jobs->create_job("inst"));
}

// One job driven through a sequence of calls; the record afterwards.
TEST(Jobs, StateTransitions) {
    using Step = std::function<void(JobManager&, const std::string& id, JobControl&)>;
    struct Want {
        const char* status;
        const char* phase;
        std::string message;
        std::uint64_t completed, total;
    };
    struct Case {
        const char* name;
        std::string key;
        std::vector<Step> steps;
        Want want;
    };
    const auto running = [](const char* phase) {
        return [phase](JobManager& m, const std::string& id, JobControl&) {
            m.set_job_running(id, phase, "진행");
        };
    };
    const auto progress = [](std::uint64_t done, std::uint64_t total) {
        return [=](JobManager& m, const std::string& id, JobControl&) {
            m.set_job_status(id, "running", "받는 중", done, total);
        };
    };
    const Step tick = [](JobManager& m, const std::string& id, JobControl&) {
        m.tick_job_rate(id);
    };
    const Step bytes = [](JobManager&, const std::string&, JobControl& c) {
        c.done = 30;
        c.set_in_flight("a.jar", 15);
        c.set_in_flight("b.jar", 5);
    };
    const Step pause = [](JobManager&, const std::string&, JobControl& c) { c.paused = true; };
    const Step cancel = [](JobManager&, const std::string&, JobControl& c) { c.cancelled = true; };
    const Step reuse = [](JobManager&, const std::string&, JobControl& c) { c.reused = 3'145'728; };
    const Step succeed = [](JobManager& m, const std::string& id, JobControl&) {
        m.finish_job(id, Status{});
    };
    const Step chain_failure = [](JobManager& m, const std::string& id, JobControl&) {
        m.finish_job(id,
                     TaskOutcome(std::unexpect, TaskError(Failure("라이브러리를 받지 못했습니다."),
                                                          {"HTTP 503", "connection reset"})));
    };
    const Step game_exit = [](JobManager& m, const std::string& id, JobControl&) {
        m.finish_process_job(id, true, "게임 종료");
    };
    const Step crash = [](JobManager& m, const std::string& id, JobControl&) {
        m.finish_process_job(id, false, "게임이 비정상 종료되었습니다.");
    };

    const std::string reuse_text = "설치 완료 · 모드 캐시 3.00 MiB 재사용";
    const Case cases[] = {
        {"running sets phase", "i", {running("metadata")}, {"running", "metadata", "진행", 0, 0}},
        {"running while paused", "i", {pause, running("java")}, {"running", "java", "진행", 0, 0}},
        {"status keeps phase",
         "i",
         {running("java"), progress(5, 10)},
         {"running", "java", "받는 중", 5, 10}},
        {"tick outside downloads",
         "i",
         {running("java"), progress(5, 100), bytes, tick},
         {"running", "java", "받는 중", 5, 100}},
        {"tick in downloads",
         "i",
         {running("downloads"), progress(0, 100), bytes, tick},
         {"running", "downloads", "받는 중", 50, 100}},
        {"tick caps at total",
         "i",
         {running("downloads"), progress(0, 40), bytes, tick},
         {"running", "downloads", "받는 중", 40, 40}},
        {"tick shows pause",
         "i",
         {running("downloads"), pause, tick},
         {"paused", "downloads", "진행", 0, 0}},
        {"tick shows cancel over pause",
         "i",
         {running("downloads"), pause, cancel, tick},
         {"cancelling", "downloads", "진행", 0, 0}},
        {"tick on a queued job",
         "i",
         {pause, tick},
         {"queued", "queued", "다운로드 대기 중", 0, 0}},
        {"success fills the bar",
         "i",
         {running("natives"), progress(3, 9), succeed},
         {"completed", "natives", "설치 완료", 9, 9}},
        {"success with mod cache",
         "i",
         {running("downloads"), reuse, succeed},
         {"completed", "downloads", reuse_text, 0, 0}},
        {"success game running",
         "i",
         {running("game_running"), reuse, succeed},
         {"completed", "game_running", "게임 프로세스 실행 중", 0, 0}},
        {"success prefetched",
         "prefetch:i",
         {running("prefetched"), succeed},
         {"completed", "prefetched",
          "공식 게임 파일 미리 받기 완료 · 로더와 Java는 실행할 때 준비합니다.", 0, 0}},
        {"success server starting",
         "server:s",
         {running("server_starting"), succeed},
         {"completed", "server_starting",
          "서버 파일 준비 완료. 접속 가능 여부는 LAN 멀티에서 확인하세요.", 0, 0}},
        {"failure joins the chain",
         "i",
         {running("downloads"), progress(7, 9), chain_failure},
         {"failed", "downloads", "라이브러리를 받지 못했습니다: HTTP 503: connection reset", 7,
          9}},
        {"failure after cancel",
         "i",
         {running("downloads"), cancel, chain_failure},
         {"cancelled", "downloads", "라이브러리를 받지 못했습니다: HTTP 503: connection reset", 0,
          0}},
        {"game exit",
         "i",
         {running("game_running"), succeed, game_exit},
         {"completed", "game_exited", "게임 종료", 0, 0}},
        {"game crash",
         "i",
         {running("game_running"), succeed, crash},
         {"failed", "game_exited", "게임이 비정상 종료되었습니다.", 0, 0}},
        {"server exit",
         "server:s",
         {running("server_starting"), succeed, game_exit},
         {"completed", "server_exited", "게임 종료", 0, 0}},
        {"exited is never overwritten",
         "i",
         {running("game_running"), game_exit, succeed},
         {"completed", "game_exited", "게임 종료", 0, 0}},
    };
    for (const auto& c : cases) {
        JobFixture f;
        auto [id, control] = f.create(c.key);
        for (const auto& step : c.steps) step(*f.jobs, id, *control);
        const Job job = f.job(id);
        EXPECT_EQ(job.status, c.want.status) << c.name;
        EXPECT_EQ(job.phase, c.want.phase) << c.name;
        EXPECT_EQ(job.message, c.want.message) << c.name;
        EXPECT_EQ(job.completed, c.want.completed) << c.name;
        EXPECT_EQ(job.total, c.want.total) << c.name;
    }
}

TEST(Jobs, FinishDropsTheControlAndQueueEntryEvenWhenNothingChanges) {
    JobFixture f;
    auto [id, control] = f.jobs->enqueue_download_job("inst").value();
    f.jobs->set_job_running(id, "game_running", "실행");
    f.jobs->finish_process_job(id, true, "게임 종료");
    f.published();
    f.jobs->finish_job(id, Status{});
    EXPECT_TRUE(f.published().empty());
    EXPECT_EQ(f.jobs->find_control(id), nullptr);
    EXPECT_TRUE(f.jobs->download_queue().empty());
    // Unknown ids change nothing and still clear what they name.
    f.jobs->finish_job("no-such-job", fail("x"));
    f.jobs->set_job_running("no-such-job", "java", "");
    EXPECT_EQ(f.jobs->list_jobs().size(), 1u);
}

TEST(Jobs, RateDividesByAtLeastOneSecond) {
    JobFixture f;
    auto [id, control] = f.create("inst");
    control->transferred = 5000;
    f.clock->advance(300ms);
    f.jobs->set_job_status(id, "running", "", 0, 0);
    EXPECT_EQ(f.job(id).bytes_per_second, 5000u);
    f.clock->advance(3700ms);
    f.jobs->set_job_status(id, "running", "", 0, 0);
    EXPECT_EQ(f.job(id).bytes_per_second, 1250u);

    // reset_job_rate starts a new stage's progress but keeps the rate's history.
    control->done = 10;
    control->set_in_flight("x", 5);
    EXPECT_EQ(job_progress_bytes(*control), 15u);
    reset_job_rate(*control);
    EXPECT_EQ(job_progress_bytes(*control), 0u);
    EXPECT_EQ(job_rate(*control), 1250u);

    f.jobs->finish_job(id, Status{});
    f.jobs->set_job_status(id, "completed", "", 0, 0);  // no control any more: rate 0
    EXPECT_EQ(f.job(id).bytes_per_second, 0u);
}

// The user's pause holds the rate where it stood: neither the paused seconds nor bytes that
// arrive after the pause lower or raise it; after the resume the paused time stays left out.
TEST(Jobs, APausedJobsRateHoldsStill) {
    JobFixture f;
    auto [id, control] = f.create("inst");
    f.jobs->set_job_running(id, "downloads", "받는 중");
    control->transferred = 8000;
    f.clock->advance(2s);
    f.jobs->tick_job_rate(id);
    EXPECT_EQ(f.job(id).bytes_per_second, 4000u);

    ASSERT_TRUE(f.jobs->control_job_body(id, "pause"));
    control->transferred += 500;  // the piece under way when the pause came
    for (int i = 0; i < 3; ++i) {
        f.clock->advance(10s);
        f.jobs->tick_job_rate(id);
        EXPECT_EQ(f.job(id).status, "paused");
        EXPECT_EQ(f.job(id).bytes_per_second, 4000u) << i;
    }
    ASSERT_TRUE(f.jobs->control_job_body(id, "pause"));  // a second pause changes nothing
    f.clock->advance(5s);
    ASSERT_TRUE(f.jobs->control_job_body(id, "resume"));
    f.clock->advance(2s);
    control->transferred += 7500;
    f.jobs->tick_job_rate(id);
    EXPECT_EQ(f.job(id).bytes_per_second, 4000u);  // 16,000 bytes in 4 running seconds

    // Cancelled while paused: its end keeps the rate it had.
    ASSERT_TRUE(f.jobs->control_job_body(id, "pause"));
    f.clock->advance(30s);
    ASSERT_TRUE(f.jobs->control_job_body(id, "cancel"));
    f.jobs->finish_job(id, fail("작업이 취소되었습니다."));
    EXPECT_EQ(f.job(id).status, "cancelled");
    EXPECT_EQ(f.job(id).bytes_per_second, 4000u);
}

TEST(Jobs, DownloadLineShowsOnlyWhileDownloadingAndWithoutPublishing) {
    JobFixture f;
    auto [id, control] = f.create("inst");
    f.jobs->set_job_running(id, "java", "자바 준비");
    f.jobs->report_download_line(id, "파일 확인 중 (1/2개)", *control);
    EXPECT_EQ(f.job(id).message, "자바 준비");

    f.jobs->set_job_status(id, "running", "", 0, 100);
    f.jobs->set_job_running(id, "downloads", "");
    f.published();
    control->done = 500;
    f.jobs->report_download_line(id, "파일 확인 중 (2/2개)", *control);
    EXPECT_EQ(f.job(id).message, "파일 확인 중 (2/2개)");
    EXPECT_EQ(f.job(id).completed, 100u);
    EXPECT_TRUE(f.published().empty());
}

TEST(Jobs, SelectAccountHintRidesOnTheFailure) {
    JobFixture f;
    auto [id, control] = f.create("inst");
    f.jobs->mark_select_account_hint(id);
    EXPECT_TRUE(f.published().empty());
    f.jobs->finish_job(id, fail("계정을 선택해 주세요."));
    const auto events = f.published();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].failure_hint, FailureHint::select_account);
    EXPECT_EQ(events[0].status, "failed");
}

TEST(Jobs, RestoreProcessJobMarksTheGameRunningAgain) {
    JobFixture f;
    const std::string message =
        "이전 런처에서 시작한 게임의 실행 상태를 복원했습니다. 종료까지 데이터 변경을 보류합니다.";
    auto [id, control] = f.create("inst");
    f.jobs->set_job_status(id, "interrupted", "중단", 3, 9);
    f.jobs->mark_select_account_hint(id);
    f.published();

    f.jobs->restore_process_job(id, "ignored", "ignored");
    const std::string missing = "0c6f6a8e-1d2b-4c3d-8e9f-a0b1c2d3e4f5";
    f.jobs->restore_process_job(missing, "other", "2024-01-01T00:00:00+00:00");

    const Job existing = f.job(id);
    EXPECT_EQ(existing.instance_id, "inst");
    EXPECT_EQ(existing.status, "completed");
    EXPECT_EQ(existing.phase, "game_running");
    EXPECT_EQ(existing.message, message);
    EXPECT_EQ(existing.completed, 3u);
    EXPECT_FALSE(existing.failure_hint);
    const Job inserted = f.job(missing);
    EXPECT_EQ(inserted, (Job{missing, "other", "completed", "game_running",
                             "2024-01-01T00:00:00+00:00", message, 0, 0, 0, std::nullopt,
                             std::nullopt}));
    EXPECT_EQ(f.published().size(), 2u);
    EXPECT_EQ(f.jobs->find_control(missing), nullptr);
}

TEST(Jobs, PruningKeepsActiveJobsAndJobsWhoseProcessMayStillRun) {
    JobFixture f;
    auto running = f.create("running");
    auto game = f.create("game");
    f.jobs->set_job_running(game.id, "game_running", "");
    f.jobs->finish_job(game.id, Status{});
    auto server = f.create("server:s");
    f.jobs->set_job_running(server.id, "server_starting", "");
    f.jobs->finish_job(server.id, Status{});
    for (int i = 0; i < 97; ++i)
        f.jobs->finish_job(f.create("done-" + std::to_string(i)).id, Status{});
    ASSERT_EQ(f.jobs->list_jobs().size(), 100u);

    auto fresh = f.create("fresh");
    std::vector<std::string> kept;
    for (const auto& job : f.jobs->list_jobs()) kept.push_back(job.instance_id);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"fresh", "game", "running", "server:s"}));
    // The dropped jobs stay in the history.
    f.jobs->flush_history();
    EXPECT_EQ(f.restore()->list_jobs().size(), 101u);
}

TEST(Jobs, ListIsOldestFirstByCreationText) {
    JobFixture f;
    f.clock->set_system_time(std::chrono::sys_days{std::chrono::year{2025} / 5 / 1});
    auto later = f.create("later");
    f.clock->set_system_time(std::chrono::sys_days{std::chrono::year{2025} / 4 / 1} + 250ms);
    auto earlier = f.create("earlier");
    f.jobs->restore_process_job("7d0e2b9a-3c4f-4a5b-8c6d-7e8f90a1b2c3", "oldest",
                                "2020-01-01T00:00:00+00:00");
    std::vector<std::string> order;
    for (const auto& job : f.jobs->list_jobs()) order.push_back(job.instance_id);
    EXPECT_EQ(order, (std::vector<std::string>{"oldest", "earlier", "later"}));
    EXPECT_EQ(f.job(earlier.id).created_at, "2025-04-01T00:00:00.250+00:00");
}

TEST(JobEvents, EveryChangeIsPublishedInOrder) {
    JobFixture f;
    auto [id, control] = f.create("inst");
    f.jobs->set_job_running(id, "metadata", "메타데이터 확인");
    f.jobs->set_job_running(id, "downloads", "파일 받는 중");
    f.jobs->set_job_status(id, "running", "파일 받는 중", 10, 100);
    control->done = 40;
    f.jobs->tick_job_rate(id);
    f.jobs->finish_job(id, Status{});

    std::vector<std::string> seen;
    for (const auto& job : f.published())
        seen.push_back(job.phase + "/" + job.status + "/" + std::to_string(job.completed));
    EXPECT_EQ(seen, (std::vector<std::string>{"metadata/running/0", "downloads/running/0",
                                              "downloads/running/10", "downloads/running/40",
                                              "downloads/completed/100"}));
}

TEST(JobEvents, ASlowReceiverLagsWhileJobsGoOn) {
    JobFixture f;
    auto slow = f.jobs->subscribe();
    auto [id, control] = f.create("inst");
    for (std::uint64_t i = 1; i <= 100; ++i) f.jobs->set_job_status(id, "running", "", i, 100);
    EXPECT_EQ(f.job(id).completed, 100u);

    auto lag = slow.try_recv();
    ASSERT_EQ(lag.status, base::RecvStatus::lagged);
    EXPECT_EQ(lag.skipped, 36u);
    std::uint64_t expected = 37;
    for (auto r = slow.try_recv(); r.status == base::RecvStatus::value; r = slow.try_recv())
        EXPECT_EQ(r.value->completed, expected++);
    EXPECT_EQ(expected, 101u);
}

TEST(JobEvents, TickerPublishesLiveProgressUntilStopped) {
    JobFixture f;
    auto [id, control] = f.create("inst");
    f.jobs->set_job_status(id, "running", "", 0, 100);
    f.jobs->set_job_running(id, "downloads", "받는 중");
    f.published();
    control->done = 60;
    boost::asio::thread_pool pool(1);
    {
        JobTicker ticker(pool.get_executor(), f.jobs, id, std::chrono::milliseconds(1));
        auto tick = f.events.recv();
        ASSERT_EQ(tick.status, base::RecvStatus::value);
        EXPECT_EQ(tick.value->completed, 60u);
        ticker.stop();
    }
    pool.join();
}

// Once stop() has returned, no tick follows, even when one was due at that moment.
TEST(JobEvents, NoTickAfterStop) {
    JobFixture f;
    auto [id, control] = f.create("inst");
    f.jobs->set_job_running(id, "downloads", "받는 중");
    boost::asio::thread_pool pool(2);
    for (int round = 0; round < 300; ++round) {
        JobTicker ticker(pool.get_executor(), f.jobs, id, std::chrono::milliseconds(0));
        while (f.events.recv().status != base::RecvStatus::value) {  // it ticks
        }
        ticker.stop();
        // Everything published so far (a fast ticker makes the receiver lag; that is fine).
        while (f.events.try_recv().status != base::RecvStatus::empty) {
        }
        for (int spin = 0; spin < 2000; ++spin) std::this_thread::yield();
        ASSERT_EQ(f.events.try_recv().status, base::RecvStatus::empty) << "round " << round;
    }
    pool.join();
}

}  // namespace
