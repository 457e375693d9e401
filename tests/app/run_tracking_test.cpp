// A launcher that starts while games of an earlier launcher still run: Core finds them through
// their run records, holds back changes while they run and closes their runs when they end.
// Real children stand in for the games.
#include "app/run_tracking.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/core.hpp"
#include "app/guards.hpp"
#include "app/install.hpp"
#include "app/snapshot.hpp"
#include "fakes/sleeping_game.hpp"
#include "instances/instance_store.hpp"
#include "platform/process_table.hpp"
#include "platform/random.hpp"
#include "playtime/playtime.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using varuno::testing::SleepingGame;

namespace {

constexpr const char* kReattachedExit =
    "이전 게임 프로세스가 종료되었습니다. 재연결 전 출력과 종료 코드는 확인할 수 없습니다.";

struct RunTracking : ::testing::Test {
    varuno::testing::TempDir dir;
    fs::path root = dir / "root";
    storage::StoragePaths paths = storage::init_storage(root).value();
    std::string instance = add_instance();
    std::shared_ptr<app::Core> core;

    ~RunTracking() override { varuno::testing::release_and_wait(core); }

    std::string add_instance() {
        instances::Instance record;
        record.id = platform::new_uuid_v4();
        record.name = "Game";
        EXPECT_TRUE(instances::upsert_instance(paths, record));
        return record.id;
    }
    // What the earlier launcher left of a game it started: the record and the running session.
    std::pair<std::string, SleepingGame> earlier_game() {
        auto run = platform::new_uuid_v4();
        auto marker = processes::write_run_record(paths, run, instance, varuno::testing::kSleepingGameProgram,
                                                  std::chrono::system_clock::now());
        auto game = varuno::testing::start_sleeping_game(marker.value());
        EXPECT_TRUE(processes::record_run_pid(paths, run, game.child.pid()));
        EXPECT_TRUE(playtime::start_play_session(paths, run, instance, platform::uptime_seconds(),
                                                 std::chrono::system_clock::now()));
        return {run, std::move(game)};
    }
    void start_core() {
        auto made = app::Core::create(root);
        ASSERT_TRUE(made) << made.error().message;
        core = *made;
    }
    std::optional<std::string> notice() { return core->run_recovery_notice.copy(); }
    std::size_t running() { return core->running_games.copy().size(); }
    std::string session_state(const std::string& run) {
        auto db = storage::open_database(paths).value();
        auto q = db.prepare("SELECT state FROM play_sessions WHERE run=?1").value();
        EXPECT_TRUE(q.bind_text(1, run));
        return q.step().value_or(false) ? q.column_text(0) : "";
    }
    // The watcher threads look every half second; a bounded wait for what they do.
    template <class F>
    bool eventually(F done) {
        for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    }
    fs::path record_file(const std::string& run) { return root / "runs" / (run + ".json"); }
    fs::path archived_file(const std::string& run) { return root / "runs/archive" / (run + ".json"); }
};

TEST_F(RunTracking, ALiveGameIsReattachedAndChangesWaitUntilItEnds) {
    auto [run, game] = earlier_game();
    const fs::path natives = root / "instances" / instance / "natives" / run;
    fs::create_directories(natives);
    varuno::testing::write_file(natives / "liblwjgl.so", "native");
    start_core();
    EXPECT_TRUE(fs::exists(natives / "liblwjgl.so"));
    auto notices = core->notice_tx.subscribe();

    EXPECT_EQ(core->running_games.copy(), (std::map<std::string, std::string>{{run, instance}}));
    auto tracked = core->monitor_sessions.copy();
    ASSERT_EQ(tracked.count(run), 1u);
    EXPECT_EQ(tracked[run].pid, static_cast<std::uint32_t>(game.child.pid()));
    EXPECT_EQ(tracked[run].instance, instance);
    auto job = core->downloads->find_job(run);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->phase, "game_running");
    EXPECT_EQ(core->recovering_runs.load(), 1u);
    EXPECT_EQ(session_state(run), "running");
    auto snapshot = app::load_app_snapshot(*core);
    ASSERT_TRUE(snapshot) << snapshot.error().message;
    EXPECT_EQ(snapshot->process_recovery_notice, processes::notice::reattached);
    EXPECT_EQ(snapshot->running, std::vector<std::string>{instance});

    // Every change to game data is refused with the recovery sentence meanwhile.
    EXPECT_EQ(app::ensure_instance_changeable(*core, instance).error().message, app::sentence::recovery);
    EXPECT_EQ(app::ensure_storage_idle(*core).error().message, app::sentence::recovery);
    EXPECT_EQ(app::repair_instance_body(core, instance).error().message, app::sentence::recovery);
    EXPECT_EQ(app::install_instance_body(core, instance, true, false, std::nullopt).error().message,
              app::sentence::recovery);

    game.end();
    ASSERT_TRUE(eventually([&] { return core->recovering_runs.load() == 0; }));
    job = core->downloads->find_job(run);
    EXPECT_EQ(job->status, "failed");
    EXPECT_EQ(job->phase, "game_exited");
    EXPECT_EQ(job->message, kReattachedExit);
    EXPECT_FALSE(fs::exists(record_file(run)));
    EXPECT_TRUE(fs::exists(archived_file(run)));
    EXPECT_EQ(running(), 0u);
    EXPECT_TRUE(core->monitor_sessions.copy().empty());
    EXPECT_EQ(notice(), std::nullopt);
    EXPECT_EQ(session_state(run), "finished");
    // Only the ended game used its natives.
    EXPECT_FALSE(fs::exists(natives));
    // The window's line follows the count, once the preferences are read.
    auto line = notices.recv_for(std::chrono::seconds(20));
    EXPECT_EQ(line.value, std::optional<std::string>("restore"));
    EXPECT_TRUE(app::ensure_instance_changeable(*core, instance));
}

TEST_F(RunTracking, TheLastReattachedGameRunsTheHeldBackRecovery) {
    auto [first_run, first] = earlier_game();
    auto [second_run, second] = earlier_game();
    start_core();
    EXPECT_EQ(core->recovering_runs.load(), 2u);
    int recoveries = 0;
    core->services.recover_interrupted_restore = [&](app::Core&) -> Status {
        ++recoveries;
        return fail("복구 실패");
    };

    first.end();
    ASSERT_TRUE(eventually([&] { return running() == 1 && core->recovering_runs.load() == 1; }));
    EXPECT_EQ(notice(), processes::notice::reattached);
    EXPECT_EQ(recoveries, 0);

    second.end();
    ASSERT_TRUE(eventually([&] { return running() == 0 && notice() == processes::notice::follow_up_failed; }));
    // The follow-up failed: changes stay refused until the launcher starts again.
    EXPECT_EQ(recoveries, 1);
    EXPECT_EQ(core->recovering_runs.load(), 1u);
    EXPECT_EQ(app::ensure_instance_changeable(*core, instance).error().message, app::sentence::recovery);
    for (const auto& run : {first_run, second_run}) EXPECT_TRUE(fs::exists(archived_file(run))) << run;
}

TEST_F(RunTracking, GamesThatEndedWhileNoLauncherRanAreClosedAtStart) {
    auto [ended_run, ended] = earlier_game();
    ended.end();
    auto natives = root / "instances" / instance / "natives";
    fs::create_directories(natives / ended_run);
    // A session whose record was never written, and a record that cannot be read.
    auto lost_run = platform::new_uuid_v4();
    ASSERT_TRUE(playtime::start_play_session(paths, lost_run, instance, 1, std::chrono::system_clock::now()));
    auto damaged = platform::new_uuid_v4();
    varuno::testing::write_file(record_file(damaged), "{");

    start_core();
    EXPECT_EQ(core->recovering_runs.load(), 0u);
    EXPECT_EQ(running(), 0u);
    EXPECT_TRUE(fs::exists(archived_file(ended_run)));
    EXPECT_EQ(session_state(ended_run), "interrupted");
    EXPECT_EQ(session_state(lost_run), "interrupted");
    EXPECT_FALSE(fs::exists(natives / ended_run));
    EXPECT_TRUE(fs::exists(record_file(damaged)));
    EXPECT_EQ(notice(), processes::notice::unreadable_records);
    EXPECT_TRUE(app::ensure_instance_changeable(*core, instance));
}

}  // namespace
