/*
 * Tests how jobs take turns at downloading, how pause, cancel and first change a job, and how the
 * speed limit is granted, stored and applied. A job is enqueued, takes its turn as a permit of one
 * shared PermitLock, is set running and then finished; the turn is free again once that permit is
 * dropped. Pause and cancel reach a waiting or throttled job through the flags of its control. The
 * throttle and pause tests run on a fake clock and compare the sleeps it recorded. The last test
 * goes through the dispatcher and a whole Core instead of calling the job manager directly.
 */
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <atomic>
#include <fmt/format.h>

#include <future>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "downloads/job_fixture.hpp"
#include "downloads/prefetch.hpp"
#include "downloads/checkpoints.hpp"
#include "storage/store.hpp"

using namespace varuno;
using namespace varuno::downloads;
using namespace std::chrono_literals;
using downloads::test::JobFixture;

namespace {

// Compared word for word with the error of a wait that a cancel ends, and with the message of a
// job finished on that error.
const std::string kCancelled = "작업이 취소되었습니다.";

// Adds the lock that stands for the one download turn. The job manager does not get it at
// construction; it is passed with each request for a turn, so the calls of one test must share
// this one to compete.
struct QueueFixture : JobFixture {
    std::shared_ptr<base::PermitLock> turn = base::PermitLock::create();

    CreatedJob enqueue(const std::string& key) {
        auto made = jobs->enqueue_download_job(key);
        // The error is read only when the check fails, since gtest evaluates the streamed part
        // only then; on success there is no error to read.
        EXPECT_TRUE(made) << made.error().message;
        return *made;
    }
    // The caller's permit keeps the turn for as long as it has a value. The new turn is asked for
    // before the old value is replaced, so a caller that still holds the turn gets false here and
    // loses its old permit as well.
    bool take(const CreatedJob& job, std::optional<base::Permit>& permit) {
        permit = jobs->take_download_turn(job.id, *turn);
        return permit.has_value();
    }
};

// The turn goes to the first job in the queue that is neither paused nor cancelled, and only while
// the lock is free. Asking never blocks: a refusal is an empty result and leaves the job in its
// place.
TEST(DownloadQueue, TurnsGoInOrderPassingOverPausedAndCancelledJobs) {
    QueueFixture f;
    auto a = f.enqueue("a"), b = f.enqueue("b"), c = f.enqueue("c");
    EXPECT_EQ(f.jobs->download_queue(), (std::vector<std::string>{a.id, b.id, c.id}));
    auto turn = [&](const CreatedJob& job) { return f.jobs->take_download_turn(job.id, *f.turn); };

    EXPECT_FALSE(turn(b));  // a is first
    a.control->paused = true;
    auto b_turn = turn(b);  // a paused: b's turn
    ASSERT_TRUE(b_turn);
    // Taking the turn removes b from the queue, while the paused a keeps its place at the front.
    EXPECT_EQ(f.jobs->download_queue(), (std::vector<std::string>{a.id, c.id}));

    a.control->paused = false;
    EXPECT_FALSE(turn(a));  // b still holds the permit
    b_turn.reset();
    EXPECT_FALSE(turn(c));  // resumed a is first again
    a.control->cancelled = true;
    // The permit returned here is a temporary that is dropped at the end of the statement, so the
    // lock is free again for the steps below.
    EXPECT_TRUE(turn(c));

    // Another exclusive file operation holding the lock holds back the turn too.
    auto d = f.enqueue("d");
    // Taken straight from the lock, with no job behind it: d is the first job that could go, so
    // only the lock can be what refuses it.
    auto other = f.turn->try_acquire();
    EXPECT_FALSE(turn(d));
    other.reset();
    EXPECT_TRUE(turn(d));
    // The cancelled a is passed over but not removed, because nothing has finished it yet.
    EXPECT_EQ(f.jobs->download_queue(), (std::vector<std::string>{a.id}));
}

// A transfer could open a part file the start-up removal is about to take: until it ends, no
// download turn is given and no prefetch starts its installation.
TEST(DownloadQueue, DownloadsWaitForTheStartUpRemovalOfPartFiles) {
    QueueFixture f;
    // Stands for the start-up removal being under way; it lasts until end() is called further
    // down.
    f.jobs->part_sweep()->begin();
    auto a = f.enqueue("a");
    std::optional<base::Permit> permit;
    EXPECT_FALSE(f.take(a, permit));

    auto child = f.create("prefetch:b");
    auto parent = f.jobs->new_job_control();
    // Cancelled beforehand so that the prefetch's wait can end while the removal is still on. Only
    // this thread calls end(), and it does so after run_prefetch has returned, so without the
    // cancel the test would wait for ever.
    child.control->cancelled = true;
    std::atomic<bool> installed{false};
    auto outcome = run_prefetch(
        *f.jobs, [&]() -> TaskOutcome { installed = true; return {}; }, child.id, child.control,
        *parent);
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(installed.load());

    f.jobs->part_sweep()->end();
    // The refused attempt above left the job in the queue, so the same job can take its turn now.
    EXPECT_TRUE(f.take(a, permit));
}

// The wait holds no thread: one worker thread serves every waiting job and still runs other
// work meanwhile.
TEST(DownloadQueue, WaitingForTheTurnHoldsNoThreadAndEndsAtCancel) {
    QueueFixture f;
    auto a = f.enqueue("a");
    // Holding the turn from here on keeps all 40 jobs below waiting until it is released.
    auto held = f.jobs->take_download_turn(a.id, *f.turn);
    ASSERT_TRUE(held);
    boost::asio::thread_pool pool(1);
    std::vector<CreatedJob> waiting;
    // Sized once and never resized: the callbacks keep a reference to the vector and fulfil their
    // own promise by index, possibly from the pool's thread.
    std::vector<std::promise<Result<base::Permit>>> turns(40);
    for (std::size_t i = 0; i < turns.size(); ++i) {
        waiting.push_back(f.enqueue("w" + std::to_string(i)));
        wait_for_download_turn(f.jobs, waiting.back().id, waiting.back().control, f.turn,
                               pool.get_executor(),
                               [&turns, i](Result<base::Permit> t) { turns[i].set_value(std::move(t)); });
    }
    // With one thread in the pool, a single wait that blocked it would keep this work from ever
    // running, and the get() below would hang.
    std::promise<void> other;
    boost::asio::post(pool, [&] { other.set_value(); });
    other.get_future().get();

    // Cancelling a waiting job ends its wait with the cancel sentence; it stays queued until
    // its task ends the job.
    ASSERT_TRUE(f.jobs->control_job_body(waiting[0].id, "cancel"));
    // The turn is still held by the first job, so only the cancel can have ended this wait.
    auto cancelled = turns[0].get_future().get();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message, kCancelled);
    EXPECT_EQ(f.job(waiting[0].id).status, "cancelling");
    // Ending the job with the cancel error is what turns "cancelling" into "cancelled"; the wait
    // itself leaves the status alone.
    f.jobs->finish_job(waiting[0].id, fail(cancelled.error()));
    EXPECT_EQ(f.job(waiting[0].id).status, "cancelled");
    EXPECT_EQ(f.job(waiting[0].id).message, kCancelled);

    // The permit freed, the waiting jobs get their turns in queue order, one after the other.
    held.reset();
    // Starts at 1 because job 0 was cancelled. Each permit lives in the loop body and is dropped
    // at its end, so the next waiter cannot leave the queue before the size is checked. For i = 1
    // the queue holds 40 - 1 - 1 = 38 jobs, for i = 39 none.
    for (std::size_t i = 1; i < turns.size(); ++i) {
        auto turn = turns[i].get_future().get();
        ASSERT_TRUE(turn) << i;
        EXPECT_EQ(f.jobs->download_queue().size(), turns.size() - 1 - i);
        f.jobs->finish_job(waiting[i].id, {});
    }
    pool.join();
}

// Runs each action against a fresh job brought into one state, then checks the answer, the status
// and the two control flags. A refused action must leave all of them as the setup made them.
TEST(JobControl, ActionsAndTheirSentences) {
    const std::string not_queued = "이미 시작했거나 끝난 작업입니다.";
    const std::string cannot_first = "일시정지 또는 취소한 작업은 우선 처리할 수 없습니다.";
    const std::string applying = "검증한 파일을 적용하는 중입니다. 곧 완료됩니다.";
    const std::string no_job = "진행 중인 작업을 찾을 수 없습니다.";
    const std::string unsupported = "지원하지 않는 작업입니다.";
    const std::string restored_id = "3b2a1c0d-9e8f-4a7b-8c6d-5e4f3a2b1c0d";

    // The states a job is brought into before the action; the switch below builds them with the
    // job manager's own calls.
    enum class Setup {
        queued,
        paused_queued,
        cancelled_queued,
        started,
        mods_apply,
        resources_apply,
        restored,
        finished,
        game_exited
    };
    // One row: the state, the action, the expected refusal, and the status and flags afterwards.
    // The rows also fix which refusal wins: "stop" is unsupported on a started job, but in an
    // apply phase the applying sentence comes first. Likewise "first" on an ended job says it is
    // not queued, where pause and cancel say there is no such job.
    struct Case {
        Setup setup;
        const char* action;
        std::string error;  // empty: succeeds
        const char* status;
        bool paused, cancelled;
    } cases[] = {
        {Setup::queued, "first", "", "queued", false, false},
        {Setup::started, "first", not_queued, "running", false, false},
        {Setup::finished, "first", not_queued, "completed", false, false},
        {Setup::restored, "first", not_queued, "completed", false, false},
        {Setup::paused_queued, "first", cannot_first, "paused", true, false},
        {Setup::cancelled_queued, "first", cannot_first, "cancelling", false, true},
        {Setup::queued, "pause", "", "paused", true, false},
        {Setup::paused_queued, "resume", "", "queued", false, false},
        {Setup::started, "pause", "", "paused", true, false},
        {Setup::started, "resume", "", "running", false, false},
        {Setup::queued, "cancel", "", "cancelling", false, true},
        {Setup::started, "cancel", "", "cancelling", false, true},
        {Setup::started, "stop", unsupported, "running", false, false},
        {Setup::mods_apply, "pause", applying, "running", false, false},
        {Setup::resources_apply, "cancel", applying, "running", false, false},
        {Setup::mods_apply, "stop", applying, "running", false, false},
        {Setup::restored, "pause", no_job, "completed", false, false},
        {Setup::finished, "cancel", no_job, "completed", false, false},
        // The game exited before its launch task ended: the job has ended, its control not yet.
        {Setup::game_exited, "pause", no_job, "completed", false, false},
        {Setup::game_exited, "cancel", no_job, "completed", false, false},
        {Setup::game_exited, "resume", no_job, "completed", false, false},
    };
    for (const auto& c : cases) {
        QueueFixture f;
        const std::string label = std::to_string(static_cast<int>(c.setup)) + " " + c.action;
        auto job = f.enqueue("inst");
        std::optional<base::Permit> permit;
        std::string id = job.id;
        switch (c.setup) {
            case Setup::queued:
                break;
            case Setup::paused_queued:
                ASSERT_TRUE(f.jobs->control_job_body(id, "pause"));
                break;
            case Setup::cancelled_queued:
                ASSERT_TRUE(f.jobs->control_job_body(id, "cancel"));
                break;
            // Taking the turn moves the job out of the queue, which is why "first" is refused
            // here. The permit is declared outside the switch and so stays held while the action
            // runs.
            case Setup::started:
                ASSERT_TRUE(f.take(job, permit));
                f.jobs->set_job_running(id, "downloads", "");
                break;
            case Setup::mods_apply:
            case Setup::resources_apply:
                ASSERT_TRUE(f.take(job, permit));
                f.jobs->set_job_running(
                    id, c.setup == Setup::mods_apply ? "mods_apply" : "resources_apply", "");
                break;
            case Setup::restored:
                // A second job, known only by its restored record. The id is switched to it, so
                // the action and the checks below no longer concern the enqueued one.
                f.jobs->restore_process_job(restored_id, "old", "2024-01-01T00:00:00+00:00");
                id = restored_id;
                break;
            case Setup::finished:
                f.jobs->finish_job(id, Status{});
                break;
            // finish_process_job gives the job its final status, but finish_job is not called, so
            // the control still exists. The action must be refused by the job's status and not by
            // a missing control.
            case Setup::game_exited:
                ASSERT_TRUE(f.take(job, permit));
                f.jobs->set_job_running(id, "game_running", "");
                f.jobs->finish_process_job(id, true, "exited");
                break;
        }
        // The result is dropped on purpose: this takes away what the setup published, so the last
        // check sees the action alone.
        f.published();
        auto result = f.jobs->control_job_body(id, c.action);
        if (c.error.empty())
            EXPECT_TRUE(result) << label << ": " << result.error().message;
        else
            EXPECT_EQ(result ? std::string("ok") : result.error().message, c.error) << label;
        EXPECT_EQ(f.job(id).status, c.status) << label;
        // A job without a control has no flags to compare; for it the answer and the status are
        // the whole check.
        if (auto control = f.jobs->find_control(id)) {
            EXPECT_EQ(control->paused.load(), c.paused) << label;
            EXPECT_EQ(control->cancelled.load(), c.cancelled) << label;
        }
        EXPECT_TRUE(f.published().empty()) << label;  // the snapshot or next tick shows it
    }
}

// A pause or cancel racing the end of a job, its step into the apply phase, or a game that exits
// at once just before its launch task ends, either lands before it or is refused; it never
// brings the job back.
TEST(JobControl, ActionsRacingTheEndOrTheApplyPhaseNeverBringTheJobBack) {
    varuno::testing::TempDir dir;
    auto jobs = std::make_shared<JobManager>(dir.path() / "launcher.sqlite3",
                                             std::make_shared<base::FakeClock>(),
                                             [](const auto&, const auto&) { return Status{}; });
    const char* actions[] = {"pause", "cancel"};
    // These start at -1 so that round 0 is not taken as already reached. The controller sets
    // arrived, the main thread answers with round to let both sides run at once, and acted tells
    // that the action is over. The plain string id is safe to share because it is written before
    // round is set and rewritten only after acted is seen.
    std::atomic<int> round{-1}, arrived{-1}, acted{-1};
    std::string id, bad, odd_refusal;
    constexpr int kRounds = 25000;
    std::thread controller([&] {
        for (int r = 0; r < kRounds; ++r) {
            arrived = r;
            while (round.load() != r) std::this_thread::yield();
            auto result = jobs->control_job_body(id, actions[r % 2]);
            // Losing the race may give only these two refusals. The first other one is kept and
            // checked after the join, as only this thread writes it.
            if (!result && result.error().message != message::no_live_job &&
                result.error().message != message::applying_files && odd_refusal.empty())
                odd_refusal = fmt::format("round {}: {}", r, result.error().message);
            acted = r;
        }
    });
    for (int r = 0; r < kRounds; ++r) {
        // 0, 1: the task ends; 2, 3: it enters an apply phase; 4: its game exits, then it ends,
        // the action let go before the exit or between the two.
        const int kind = r % 5;
        // The divisors make the cases meet: r % 2 picks the action, r % 5 the kind. Kind 4 falls
        // on r = 4, 9, 14, 19 and so on: 4 and 9 are a pause and a cancel with a successful exit
        // before the release, 14 and 19 the same with a failed exit, and 24 to 39 repeat them with
        // the exit after it. So 40 rounds cover every combination.
        const bool game_success = (r / 10) % 2 == 0, exit_first = (r / 20) % 2 == 0;
        // A key of its own: a job left active would refuse the next one of its key.
        id = jobs->create_job(fmt::format("inst-{}", r))->id;
        if (kind == 4) jobs->set_job_running(id, "game_running", "");
        while (arrived.load() != r) std::this_thread::yield();
        // Before the release, so the action finds a job that has ended while its control still
        // exists.
        if (kind == 4 && exit_first) jobs->finish_process_job(id, game_success, "exited");
        round = r;
        if (kind < 2) {
            jobs->finish_job(id, {});
        } else if (kind < 4) {
            jobs->set_job_running(id, kind == 2 ? "mods_apply" : "resources_apply", "");
        } else {
            // After the release, so here the exit itself races the action.
            if (!exit_first) jobs->finish_process_job(id, game_success, "exited");
            jobs->finish_job(id, {});
        }
        while (acted.load() != r) std::this_thread::yield();
        const Job job = *jobs->find_job(id);
        const bool ended = kind != 2 && kind != 3;
        // The expected status does not depend on who wins. An action that lands first is
        // overwritten by the end or by the step into the apply phase, so even a cancel gives
        // "completed" when the task then ends well. For a game the exit decides: after a failed
        // one, the successful finish_job that follows must leave "failed".
        const char* expected = kind == 2 || kind == 3     ? "running"
                               : kind < 2 || game_success ? "completed"
                                                          : "failed";
        // An ended job must have lost its control too, or a later action could still reach it.
        if (job.status != expected || (ended && jobs->find_control(id))) {
            if (bad.empty()) bad = fmt::format("round {}: {} {}", r, job.phase, job.status);
        }
        // Jobs left in an apply phase are still active and are ended here, after their status was
        // checked.
        if (!ended) jobs->finish_job(id, {});
    }
    controller.join();
    EXPECT_EQ(bad, "");
    EXPECT_EQ(odd_refusal, "");
}

// Each "first" goes ahead of earlier ones: c is moved before a and b, then b before c. For a job
// that is alone in the queue it succeeds and changes nothing.
TEST(JobControl, FirstMovesAQueuedJobToTheFront) {
    QueueFixture f;
    auto a = f.enqueue("a"), b = f.enqueue("b"), c = f.enqueue("c");
    ASSERT_TRUE(f.jobs->control_job_body(c.id, "first"));
    EXPECT_EQ(f.jobs->download_queue(), (std::vector<std::string>{c.id, a.id, b.id}));
    ASSERT_TRUE(f.jobs->control_job_body(b.id, "first"));
    EXPECT_EQ(f.jobs->download_queue(), (std::vector<std::string>{b.id, c.id, a.id}));
    std::optional<base::Permit> permit;
    EXPECT_TRUE(f.take(b, permit));

    QueueFixture single;
    auto only = single.enqueue("only");
    ASSERT_TRUE(single.jobs->control_job_body(only.id, "first"));
    EXPECT_EQ(single.jobs->download_queue(), std::vector<std::string>{only.id});
    EXPECT_EQ(single.job(only.id).status, "queued");
}

TEST(JobControl, ControlChangesAreStored) {
    QueueFixture f;
    auto a = f.enqueue("a");
    ASSERT_TRUE(f.jobs->control_job_body(a.id, "pause"));
    // The row is read through a separate connection, so the history is flushed first; otherwise
    // the check would depend on when it gets written.
    f.jobs->flush_history();
    auto conn = platform::Database::open(f.jobs->history_path()).value();
    auto json = platform::query_single_text(conn, "SELECT json FROM job_history WHERE id=?1", a.id);
    EXPECT_EQ(record::read<Job>(json.value().value())->status, "paused");
}

// A grant is the whole tokens at hand, up to the request; the wait is the time the rest needs, at
// most 20 ms. At 1 MiB/s, 20 ms bring 20971.52 tokens: 20971 are granted and 0.52 stay. With 1000
// tokens and 2048 asked, the missing 1048 bytes take 1048 / 1048576 s = 999450 ns. Ten idle
// seconds at 10 MiB/s leave only 524288 tokens, which is 50 ms' worth.
TEST(TokenBucket, Grants) {
    struct Step {
        base::Clock::Duration at;  // since the bucket's refill instant
        std::uint64_t request;
        LimiterGrant want;
    };
    // The limit is in MiB/s, where 0 means none, and the tokens are in bytes. Steps of one case
    // share a limiter, so each starts from what the one before left.
    struct Case {
        const char* name;
        std::uint64_t limit;
        double tokens;
        std::vector<Step> steps;
        double tokens_after;
    } cases[] = {
        {"no limit", 0, 0, {{0ms, 5'000'000'000, {5'000'000'000, 0ns}}}, 0},
        {"1 MiB/s from empty", 1, 0, {{0ms, 65536, {0, 20ms}}, {20ms, 65536, {20971, 20ms}}}, 0.52},
        {"cap after idle", 10, 0, {{10s, 1'048'576, {524'288, 20ms}}}, 0},
        {"fits in the tokens", 1, 1000, {{0ms, 500, {500, 0ns}}}, 500},
        {"short wait for the rest", 1, 1000, {{0ms, 2048, {1000, 999'450ns}}}, 0},
        {"a clock going back refills nothing", 1, 10, {{-5s, 20, {10, 9536ns}}}, 0},
    };
    for (const auto& c : cases) {
        // A fixed start well above the clock's zero leaves room for the step that goes back five
        // seconds.
        const base::Clock::Instant start = std::chrono::steady_clock::time_point{} + 1000h;
        DownloadLimiter limiter{c.limit, c.tokens, start};
        for (const auto& s : c.steps) {
            const auto got = limiter_grant(limiter, s.request, start + s.at);
            EXPECT_EQ(got.granted, s.want.granted) << c.name;
            EXPECT_EQ(got.wait, s.want.wait) << c.name;
        }
        // Compared with a tolerance because the tokens are a double that keeps fractions of a
        // byte.
        EXPECT_NEAR(limiter.tokens, c.tokens_after, 1e-6) << c.name;
    }
}

TEST(TokenBucket, ThrottleReleasesInSlicesAndObeysPauseAndCancel) {
    JobFixture f;
    // Setting the limit also empties the bucket, so the first slice below has to wait.
    ASSERT_TRUE(f.jobs->set_download_limit_body(*storage::init_storage(f.dir.path()), 1));
    auto job = f.create("inst");
    // 65536 bytes at 1 MiB/s take 62.5 ms. Three waits of 20 ms release 20971, 20972 and 20971
    // bytes, the extra one coming from saved fractions; the last 2622 bytes need 2622 / 1048576 s
    // = 2500534 ns.
    ASSERT_TRUE(throttle_download(*job.control, 65536));
    EXPECT_EQ(f.clock->sleeps(),
              (std::vector<base::Clock::Duration>{20ms, 20ms, 20ms, 2'500'534ns}));

    // Paused in the middle: holds at 100 ms polls until resumed.
    int sleeps = 0;
    // The first call recorded sleeps 0 to 3, so this one begins at index 4. The hook pauses the
    // job during that sleep and resumes it during its fourth, which leaves the three pause polls
    // at indexes 5 to 7.
    f.clock->set_sleep_hook([&](auto) {
        ++sleeps;
        if (sleeps == 1) job.control->paused = true;
        if (sleeps == 4) job.control->paused = false;
    });
    ASSERT_TRUE(throttle_download(*job.control, 65536));
    const auto all = f.clock->sleeps();
    EXPECT_EQ(std::vector<base::Clock::Duration>(all.begin() + 5, all.begin() + 8),
              (std::vector<base::Clock::Duration>{100ms, 100ms, 100ms}));

    f.clock->set_sleep_hook([&](auto) { job.control->cancelled = true; });
    auto cancelled = throttle_download(*job.control, 65536);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message, kCancelled);
    // The job is still cancelled here, yet a request for zero bytes succeeds.
    EXPECT_TRUE(throttle_download(*job.control, 0));  // nothing to pass: no checkpoint
}

TEST(Checkpoint, WaitIfPaused) {
    JobFixture f;
    auto job = f.create("inst");
    EXPECT_TRUE(wait_if_paused(*job.control));

    job.control->paused = true;
    int polls = 0;
    f.clock->set_sleep_hook([&](auto) {
        if (++polls == 2) job.control->paused = false;
    });
    EXPECT_TRUE(wait_if_paused(*job.control));
    EXPECT_EQ(f.clock->sleeps(), (std::vector<base::Clock::Duration>{100ms, 100ms}));

    // The job stays paused while the hook cancels it, so the cancel alone must end the wait, or
    // the loop would poll for ever.
    job.control->paused = true;
    f.clock->set_sleep_hook([&](auto) { job.control->cancelled = true; });
    auto r = wait_if_paused(*job.control);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kCancelled);
}

TEST(DownloadLimit, SetStoresThenApplies) {
    JobFixture f;
    auto paths = storage::init_storage(f.dir.path()).value();
    {
        // Leftover tokens and a later clock make the reset visible: after the new limit the bucket
        // must be empty and its refill time must be now.
        std::lock_guard lock(f.jobs->limiter()->mutex);
        f.jobs->limiter()->state.tokens = 999;
    }
    f.clock->advance(1s);
    ASSERT_TRUE(f.jobs->set_download_limit_body(paths, 100));
    EXPECT_EQ(storage::get_setting(paths, "downloads.limit_mib").value(), "100");
    EXPECT_EQ(f.jobs->download_limit(), 100u);
    EXPECT_EQ(f.jobs->limiter()->state.tokens, 0);
    EXPECT_EQ(f.jobs->limiter()->state.refilled_at, f.clock->now());

    // 101 is just past the range. A refused value must change neither the applied limit nor the
    // stored text.
    auto refused = f.jobs->set_download_limit_body(paths, 101);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "다운로드 속도는 0~100 MiB/s로 설정해 주세요.");
    EXPECT_EQ(f.jobs->download_limit(), 100u);
    EXPECT_EQ(storage::get_setting(paths, "downloads.limit_mib").value(), "100");

    ASSERT_TRUE(f.jobs->set_download_limit_body(paths, 0));
    auto job = f.create("inst");
    // With the limit at 0 a gigabyte passes without a single sleep.
    EXPECT_TRUE(throttle_download(*job.control, 1'000'000'000));
    EXPECT_TRUE(f.clock->sleeps().empty());

    // A storage failure leaves the limit as it was.
    storage::StoragePaths broken{f.dir.path() / "nowhere", f.dir.path()};
    EXPECT_FALSE(f.jobs->set_download_limit_body(broken, 7));
    EXPECT_EQ(f.jobs->download_limit(), 0u);
}

// Text that is no whole number from 0 to 100 loads as 0, no limit, and the load still succeeds.
// Out of range is not clamped: "150" gives 0, not 100, and so does 2 to the power of 64, which
// overflows. A leading plus sign and leading zeros are accepted, a trailing space is not.
TEST(DownloadLimit, LoadReadsTheStoredText) {
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"+5", 5},
        {"25", 25},
        {"007", 7},
        {"100", 100},
        {"", 0},
        {"abc", 0},
        {"-5", 0},
        {"+", 0},
        {"-", 0},
        {"++5", 0},
        {"5 ", 0},
        {"150", 0},
        {"18446744073709551616", 0},
    };
    for (const auto& [text, want] : cases) {
        JobFixture f;
        auto paths = storage::init_storage(f.dir.path()).value();
        ASSERT_TRUE(storage::put_setting(paths, "downloads.limit_mib", text));
        ASSERT_TRUE(f.jobs->load_download_limit(paths)) << text;
        EXPECT_EQ(f.jobs->download_limit(), want) << text;
    }
    // No setting was ever stored here, which also counts as no limit.
    JobFixture missing;
    auto paths = storage::init_storage(missing.dir.path()).value();
    ASSERT_TRUE(missing.jobs->load_download_limit(paths));
    EXPECT_EQ(missing.jobs->download_limit(), 0u);
}

TEST(DownloadCommands, GuardAndArgumentsAtTheBoundary) {
    varuno::testing::TempDir dir;
    auto core = app::Core::create(dir.path()).value();
    app::Dispatcher dispatcher;
    app::register_commands(dispatcher);
    dispatcher.set_core(core);
    // Turns the reply callback into a blocking call, so the checks can read top to bottom.
    auto call = [&](const std::string& name, nlohmann::json args) {
        std::promise<app::Reply> promise;
        auto answer = promise.get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), nullptr,
                                        [&](app::Reply r) { promise.set_value(r); }));
        return answer.get();
    };

    auto ok = call("set_download_limit", {{"mib", 5}});
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.json, "null");
    EXPECT_EQ(core->downloads->download_limit(), 5u);
    EXPECT_EQ(storage::get_setting(core->storage, "downloads.limit_mib").value(), "5");

    EXPECT_EQ(call("set_download_limit", {{"mib", 101}}).json,
              R"("다운로드 속도는 0~100 MiB/s로 설정해 주세요.")");
    {
        // While the guard lock is held, the command is refused with the guard's own sentence, and
        // the limit set before must survive.
        std::lock_guard held(core->guard_lock);
        EXPECT_EQ(call("set_download_limit", {{"mib", 6}}).json,
                  R"("데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.")");
    }
    EXPECT_EQ(core->downloads->download_limit(), 5u);
    // Only the refusal is checked for a negative number, not its wording.
    EXPECT_FALSE(call("set_download_limit", {{"mib", -1}}).ok);

    auto job = core->downloads->enqueue_download_job("inst").value();
    EXPECT_TRUE(call("control_job", {{"id", job.id}, {"action", "pause"}}).ok);
    EXPECT_TRUE(job.control->paused);
    EXPECT_EQ(call("control_job", {{"id", "nope"}, {"action", "pause"}}).json,
              R"("진행 중인 작업을 찾을 수 없습니다.")");

    // A restart reads the stored limit back.
    core.reset();
    dispatcher.set_core(nullptr);
    EXPECT_EQ(app::Core::create(dir.path()).value()->downloads->download_limit(), 5u);
}

}  // namespace
