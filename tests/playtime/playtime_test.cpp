// Play sessions against the real database: the clock arithmetic of checkpoints, re-attached
// starts, the start-up recovery and the summary the snapshot shows.
#include "playtime/playtime.hpp"

#include <gtest/gtest.h>

#include "instances/instance_store.hpp"
#include "platform/random.hpp"
#include "support/testing.hpp"

using namespace varuno;

namespace {

// One play_sessions row as stored, read with plain SQL so that the checks do not lean on the
// playtime functions under test.
struct Row {
    std::string name, started, state;
    std::int64_t seconds = 0, checkpoint = 0;
};

struct PlayTime : ::testing::Test {
    varuno::testing::TempDir dir;
    // Initialized from the directory above, so the two must stay in this order.
    storage::StoragePaths paths = storage::init_storage(dir / "root").value();
    // Midnight UTC; the started texts the tests expect are counted from here.
    std::chrono::system_clock::time_point t0 = std::chrono::sys_days{std::chrono::March / 1 / 2025};

    std::string add_instance(const std::string& name) {
        instances::Instance instance;
        instance.id = platform::new_uuid_v4();
        instance.name = name;
        EXPECT_TRUE(instances::upsert_instance(paths, instance));
        return instance.id;
    }
    // Loads the stored instance and writes it back under the same id, so only the name differs for
    // sessions started later.
    void rename(const std::string& id, const std::string& name) {
        auto instance = instances::load_instance(paths, id).value();
        instance.name = name;
        ASSERT_TRUE(instances::upsert_instance(paths, instance));
    }
    // The two times are independent: now is the clock reading in seconds that play time is counted
    // from, while minute only shifts the started text. The run id returned is the key for the
    // later checkpoint and row calls.
    std::string start(const std::string& instance, std::uint64_t now, int minute = 0) {
        auto run = platform::new_uuid_v4();
        EXPECT_TRUE(playtime::start_play_session(paths, run, instance, now, t0 + std::chrono::minutes(minute)));
        return run;
    }
    void checkpoint(const std::string& run, std::uint64_t now, std::string_view state = playtime::state::running) {
        // A failed ASSERT in a helper leaves only the helper; the test goes on and is marked as
        // failed.
        ASSERT_TRUE(playtime::checkpoint_play_session(paths, run, now, state));
    }
    Row row(const std::string& run) {
        auto db = storage::open_database(paths).value();
        auto q = db.prepare("SELECT name,started,state,seconds,checkpoint FROM play_sessions WHERE run=?1").value();
        EXPECT_TRUE(q.bind_text(1, run));
        // A failed query and a missing row both end up as false here, and the run id tells which
        // session was meant.
        EXPECT_TRUE(q.step().value_or(false)) << run;
        return {q.column_text(0), q.column_text(1), q.column_text(2), q.column_int64(3), q.column_int64(4)};
    }
};

TEST_F(PlayTime, CheckpointsAddClockTimeOnlyWhileRunning) {
    auto id = add_instance("Survival");
    auto run = start(id, 100);
    auto opened = row(run);
    EXPECT_EQ(opened.name, "Survival");
    EXPECT_EQ(opened.started, "2025-03-01T00:00:00+00:00");
    EXPECT_EQ(opened.state, "running");
    EXPECT_EQ(opened.seconds, 0);
    EXPECT_EQ(opened.checkpoint, 100);

    checkpoint(run, 105);
    checkpoint(run, 103);  // a clock reading behind the last one adds nothing and is not kept
    EXPECT_EQ(row(run).seconds, 5);
    EXPECT_EQ(row(run).checkpoint, 105);
    // The added spans are 100 to 105, 105 to 112 and 112 to 120, that is 5 + 7 + 8 = 20. Had the
    // reading of 103 been kept, the next span would start too early and add 9 instead of 7.
    checkpoint(run, 112);
    checkpoint(run, 120, playtime::state::finished);
    // However the periodic checkpoints split it, a finished session holds end minus start.
    EXPECT_EQ(row(run).seconds, 20);
    EXPECT_EQ(row(run).state, "finished");

    // A late periodic checkpoint, an interrupt and a recovery change a finished session no more.
    checkpoint(run, 150);
    playtime::interrupt_play_session(paths, run);
    // The empty list says that no run is watched, which would interrupt this session if it were
    // still running.
    ASSERT_TRUE(playtime::recover_play_sessions(paths, {}));
    EXPECT_EQ(row(run).seconds, 20);
    EXPECT_EQ(row(run).state, "finished");
}

TEST_F(PlayTime, StartingARunAgainKeepsItsSessionAndCountsTheUnwatchedTime) {
    auto id = add_instance("Old name");
    auto run = start(id, 100);
    checkpoint(run, 110);
    rename(id, "New name");
    // The launcher was restarted while the game went on: the re-attached run starts again.
    ASSERT_TRUE(playtime::start_play_session(paths, run, id, 160, t0 + std::chrono::hours(1)));
    // The first 10 seconds come from the checkpoint at 110 and the other 50 from the second start
    // at 160, which acts as a checkpoint on the existing row. Name and start time stay those of
    // the first start, despite the rename and the later hour.
    auto again = row(run);
    EXPECT_EQ(again.name, "Old name");
    EXPECT_EQ(again.started, "2025-03-01T00:00:00+00:00");
    EXPECT_EQ(again.seconds, 60);
    EXPECT_EQ(again.state, "running");

    // A session needs a stored instance; this id was never added.
    EXPECT_FALSE(playtime::start_play_session(paths, platform::new_uuid_v4(), platform::new_uuid_v4(), 1, t0));
}

TEST_F(PlayTime, RecoveryInterruptsRunningSessionsThatAreNotWatched) {
    auto id = add_instance("World");
    auto watched = start(id, 10);
    auto lost = start(id, 10);
    auto gone = start(id, 10);
    // From 10 to 25, so each of the three holds 15 seconds before anything is interrupted.
    for (const auto& run : {watched, lost, gone}) checkpoint(run, 25);

    // One session is interrupted directly and the other by the recovery, and both must end the
    // same way.
    playtime::interrupt_play_session(paths, gone);
    ASSERT_TRUE(playtime::recover_play_sessions(paths, {watched}));
    EXPECT_EQ(row(watched).state, "running");
    for (const auto& run : {lost, gone}) {
        EXPECT_EQ(row(run).state, "interrupted");
        EXPECT_EQ(row(run).seconds, 15);
        // The helper asserts success, so a late finish on an interrupted session is no error; it
        // just changes nothing. Without that rule the 99 would add 74 seconds in which nobody saw
        // the game run.
        checkpoint(run, 99, playtime::state::finished);
        EXPECT_EQ(row(run).state, "interrupted");
    }
    EXPECT_EQ(playtime::playtime_summary(paths)->interrupted, 2u);
}

TEST_F(PlayTime, CheckpointLoopRunsWhileTheRunIsListed) {
    auto id = add_instance("Loop");
    auto run = start(id, 0);
    int pauses = 0, asked = 0;
    std::uint64_t clock = 0;
    // Each round pauses, asks whether the run is still listed, then reads the clock for a
    // checkpoint. Three rounds save 5, 10 and 15; the fourth pauses, hears no and ends without
    // reading the clock. That makes four pauses but 15 seconds, and the loop leaves the state as
    // running for someone else to finish.
    playtime::run_play_checkpoints(
        paths, run, [&] { ++pauses; }, [&] { return ++asked <= 3; }, [&] { return clock += 5; });
    EXPECT_EQ(pauses, 4);
    EXPECT_EQ(row(run).seconds, 15);
    EXPECT_EQ(row(run).state, "running");
}

TEST_F(PlayTime, SummaryOfNoSessions) {
    auto summary = playtime::playtime_summary(paths);
    ASSERT_TRUE(summary) << summary.error().message;
    // Compared as whole text, so member names, their order and the empty lists are fixed: an empty
    // database gives zeros and [], not null or an error.
    EXPECT_EQ(record::write(*summary),
              R"({"total_seconds":0,"session_count":0,"interrupted":0,"instances":[],"recent":[]})");
}

TEST_F(PlayTime, SummaryOrdersInstancesBySecondsAndKeepsTheTwentyNewestSessions) {
    auto small = add_instance("Small");
    auto big = add_instance("Big before");
    std::vector<std::string> runs;
    // 25 sessions: 20 of the small instance, 1 s each, then 5 of the big one, 10 s each. Their
    // `started` texts run backwards, so only the order of beginning can give the recent list.
    for (int i = 0; i < 25; ++i) {
        // Only the last session starts under the new name; the four before it keep the old one.
        if (i == 24) rename(big, "Big");
        const auto& instance = i < 20 ? small : big;
        // Session i gets minute 100 - i: the first starts at 01:40 and the last, i = 24, at 01:16.
        auto run = start(instance, 1000, 100 - i);
        checkpoint(run, 1000 + (i < 20 ? 1 : 10), playtime::state::finished);
        runs.push_back(run);
    }
    auto summary = playtime::playtime_summary(paths).value();
    // 20 sessions of 1 second and 5 of 10 seconds: 20 + 50 = 70. Total and count cover all 25
    // sessions, not just the 20 listed as recent.
    EXPECT_EQ(summary.total_seconds, 70u);
    EXPECT_EQ(summary.session_count, 25u);
    ASSERT_EQ(summary.instances.size(), 2u);
    EXPECT_EQ(summary.instances[0].id, big);
    EXPECT_EQ(summary.instances[0].seconds, 50u);
    EXPECT_EQ(summary.instances[0].sessions, 5u);
    EXPECT_EQ(summary.instances[0].name, "Big before");  // the name of its latest `started`
    // The latest start among the big instance's sessions is that of i = 20, at minute 80.
    EXPECT_EQ(summary.instances[0].last_played, "2025-03-01T01:20:00+00:00");
    EXPECT_EQ(summary.instances[1].seconds, 20u);
    ASSERT_EQ(summary.recent.size(), 20u);
    EXPECT_EQ(summary.recent[0].name, "Big");
    EXPECT_EQ(summary.recent[0].started, "2025-03-01T01:16:00+00:00");
    // The list runs from i = 24 down to i = 5, and i = 5 has minute 95. It is a session of the
    // small instance, hence the 1 second below.
    EXPECT_EQ(summary.recent[19].started, "2025-03-01T01:35:00+00:00");
    EXPECT_EQ(summary.recent[19].seconds, 1u);
    EXPECT_EQ(summary.recent[19].state, "finished");

    auto db = storage::open_database(paths).value();
    // Row 1 held 1 second, so the sum becomes 69 - 100 = -31. The summary has to fail instead of
    // turning a negative sum into a huge unsigned number.
    ASSERT_TRUE(db.execute("UPDATE play_sessions SET seconds=-100 WHERE rowid=1"));
    EXPECT_FALSE(playtime::playtime_summary(paths));
}

}  // namespace
