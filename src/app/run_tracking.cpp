#include "app/run_tracking.hpp"

#include <set>
#include <thread>

#include "app/core.hpp"
#include "instances/instance_store.hpp"
#include "minecraft/natives.hpp"
#include "platform/process_table.hpp"
#include "playtime/playtime.hpp"
#include "storage/preferences.hpp"

namespace varuno::app {

namespace {

constexpr const char* kReattachedExit =
    "이전 게임 프로세스가 종료되었습니다. 재연결 전 출력과 종료 코드는 확인할 수 없습니다.";
constexpr const char* kRestoreWindowLine = "restore";

bool run_is_listed(Core& core, const std::string& run_id) {
    std::lock_guard lock(core.running_games.mutex);
    return core.running_games.value.contains(run_id);
}

// The session's own thread: it never keeps Core alive, and stops once Core is gone or the run
// has left running_games.
void play_checkpoint_thread(std::weak_ptr<Core> weak, storage::StoragePaths paths, std::string run_id) {
    playtime::run_play_checkpoints(
        paths, run_id, [] { std::this_thread::sleep_for(playtime::kCheckpointInterval); },
        [&] {
            auto core = weak.lock();
            return core && run_is_listed(*core, run_id);
        },
        platform::uptime_seconds);
}

void watch_reattached_run(std::weak_ptr<Core> weak, std::string run_id, processes::RunMatch match) {
    bool ended = processes::wait_reattached_exit(match, [&] {
        std::this_thread::sleep_for(processes::kReattachPoll);
        return !weak.expired();
    });
    // A launcher that is closing leaves the run to the next start, which finds it again.
    if (!ended) return;
    if (auto core = weak.lock()) finish_reattached_run(*core, run_id, match.instance);
}

// The restores and mod installs held back while re-attached games ran.
}  // namespace

Status recover_interrupted_work(Core& core) {
    if (core.services.recover_interrupted_restore) VARUNO_CHECK(core.services.recover_interrupted_restore(core));
    if (core.services.recover_mod_installs) VARUNO_CHECK(core.services.recover_mod_installs(core));
    return {};
}

void set_run_notice(Core& core, std::optional<std::string> text) {
    std::lock_guard lock(core.run_recovery_notice.mutex);
    core.run_recovery_notice.value = std::move(text);
}

void archive_run_record(Core& core, std::string_view run_id) {
    if (!processes::archive_run_record(core.storage, run_id)) set_run_notice(core, processes::notice::archive_failed);
}

void start_play_session(const std::shared_ptr<Core>& core, std::string_view run_id, std::string_view instance_id) {
    auto now = platform::uptime_seconds();
    if (!playtime::start_play_session(core->storage, run_id, instance_id, now, core->clock->system_now())) return;
    std::thread(play_checkpoint_thread, std::weak_ptr<Core>(core), core->storage, std::string(run_id)).detach();
}

void finish_play_session(Core& core, std::string_view run_id) {
    (void)playtime::checkpoint_play_session(core.storage, run_id, platform::uptime_seconds(),
                                            playtime::state::finished);
}

Status recover_run_records(const std::shared_ptr<Core>& core) {
    VARUNO_TRY(scan, processes::scan_run_records(core->storage));
    for (const auto& run : scan.reattached) {
        {
            std::lock_guard lock(core->running_games.mutex);
            core->running_games.value[run.run_id] = run.record.instance;
        }
        {
            std::lock_guard lock(core->monitor_sessions.mutex);
            core->monitor_sessions.value[run.run_id] = run.match;
        }
        core->downloads->restore_process_job(run.run_id, run.record.instance, run.record.created_at);
        start_play_session(core, run.run_id, run.record.instance);
    }
    core->recovering_runs.store(static_cast<std::uint32_t>(scan.reattached.size()));
    if (scan.archive_failed) set_run_notice(*core, processes::notice::archive_failed);
    if (scan.unreadable) set_run_notice(*core, processes::notice::unreadable_records);
    if (!scan.reattached.empty()) set_run_notice(*core, processes::notice::reattached);
    for (auto& run : scan.reattached)
        std::thread(watch_reattached_run, std::weak_ptr<Core>(core), run.run_id, run.match).detach();
    return {};
}

Status recover_play_sessions(Core& core) {
    std::lock_guard lock(core.running_games.mutex);
    std::set<std::string> runs;
    for (const auto& [run, instance] : core.running_games.value) runs.insert(run);
    return playtime::recover_play_sessions(core.storage, runs);
}

void remove_run_natives(const Core& core, const instances::Instance& instance,
                        std::string_view run_id) {
    auto dir = minecraft::instance_natives_dir(core.data_root(), instance, run_id);
    std::error_code ignored;
    if (dir) std::filesystem::remove_all(*dir, ignored);
}

namespace {

// One re-attached run fewer; after the last one, the recovery held back for them runs.
void end_recovering_run(Core& core) {
    std::lock_guard end(core.run_end_lock);
    auto left = core.recovering_runs.load();
    if (left == 0) return;
    if (left > 1) {
        core.recovering_runs.fetch_sub(1);
        return;
    }
    // The last one: the held-back recovery runs now. When it fails, changes stay refused until
    // the launcher starts again.
    if (!recover_interrupted_work(core)) {
        set_run_notice(core, processes::notice::follow_up_failed);
        return;
    }
    set_run_notice(core, std::nullopt);
    core.recovering_runs.store(0);
    auto preferences = storage::load_preferences(core.storage);
    if (preferences && preferences->restore_on_exit) core.notice_tx.send(kRestoreWindowLine);
}

}  // namespace

void finish_reattached_run(Core& core, const std::string& run_id, const std::string& instance_id) {
    finish_play_session(core, run_id);
    if (auto instance = instances::load_instance(core.storage, instance_id))
        remove_run_natives(core, *instance, run_id);
    archive_run_record(core, run_id);
    {
        std::lock_guard lock(core.monitor_sessions.mutex);
        core.monitor_sessions.value.erase(run_id);
    }
    {
        std::lock_guard lock(core.running_games.mutex);
        core.running_games.value.erase(run_id);
    }
    end_recovering_run(core);
    // Once the run no longer counts as running and what waited for it has run, as for a game of
    // this launcher: whoever sees the job end may change the instance. The exit code of a
    // process that is not our child is never known.
    core.downloads->finish_process_job(run_id, false, kReattachedExit);
}

}  // namespace varuno::app
