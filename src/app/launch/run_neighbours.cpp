#include "app/launch/run_neighbours.hpp"

#include <fstream>
#include <sstream>

#include "app/core.hpp"

namespace varuno::app {

namespace {

// Field 22 of /proc/<pid>/stat, in clock ticks after boot; 0 when the process is gone.
std::uint64_t process_start_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces: the fields after it count from the last ")".
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
    }
    return 0;
}

}  // namespace

void track_game_process(Core& core, std::string_view run_id, std::string_view instance_id, pid_t pid) {
    const std::uint64_t started = process_start_ticks(pid);
    if (started == 0) return;
    std::lock_guard lock(core.monitor_sessions.mutex);
    core.monitor_sessions.value[std::string(run_id)] =
        MonitoredGame{std::string(instance_id), started, static_cast<std::uint32_t>(pid)};
}

void forget_game_process(Core& core, std::string_view run_id) {
    std::lock_guard lock(core.monitor_sessions.mutex);
    core.monitor_sessions.value.erase(std::string(run_id));
}

void mark_running_game_entry(Core& core, std::string_view run_id) {
    std::lock_guard lock(core.hosting_sessions.mutex);
    auto it = core.hosting_sessions.value.find(std::string(run_id));
    if (it == core.hosting_sessions.value.end()) return;
    // Someone besides the table still listens.
    if (it->second.stop.use_count() > 1) it->second.stop->store(true);
    core.hosting_sessions.value.erase(it);
}

void run_deferred_updates(Core& core, std::string_view run_id, bool normal_exit) {
    std::lock_guard end(core.run_end_lock);
    std::optional<std::string> instance;
    {
        std::lock_guard lock(core.running_games.mutex);
        auto it = core.running_games.value.find(std::string(run_id));
        if (it == core.running_games.value.end()) return;
        instance = it->second;
        core.running_games.value.erase(it);
    }
    std::lock_guard lock(core.deferred_updates.mutex);
    for (auto& [plan, update] : core.deferred_updates.value) {
        if (update.instance_id != *instance || update.error) continue;
        if (!normal_exit || update.games == 0) {
            update.error = kDeferredUpdateSkipped;
            continue;
        }
        // The apply task of mod updates is not built: the update stays reserved with no game
        // left to wait for.
        --update.games;
    }
}

Status recover_interrupted_restore(Core&) { return {}; }
Status recover_mod_installs(Core&) { return {}; }

}  // namespace varuno::app
