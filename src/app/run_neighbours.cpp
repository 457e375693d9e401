#include "app/run_neighbours.hpp"

#include "app/core.hpp"
#include "platform/process_table.hpp"
#include "social/hub.hpp"

namespace varuno::app {

void track_game_process(Core& core, std::string_view run_id, std::string_view instance_id, pid_t pid) {
    const std::uint64_t started = platform::process_start_time(pid);
    if (started == 0) return;
    std::lock_guard lock(core.monitor_sessions.mutex);
    core.monitor_sessions.value[std::string(run_id)] =
        processes::RunMatch{std::string(instance_id), started, static_cast<std::uint32_t>(pid)};
}

void forget_game_process(Core& core, std::string_view run_id) {
    std::lock_guard lock(core.monitor_sessions.mutex);
    core.monitor_sessions.value.erase(std::string(run_id));
}

void mark_running_game_entry(Core& core, std::string_view run_id) {
    {
        auto social = social::lock_social_state(core.social);
        social::close_invitations_of_run(*social, run_id);
    }
    std::lock_guard lock(core.hosting_sessions.mutex);
    auto it = core.hosting_sessions.value.find(std::string(run_id));
    if (it == core.hosting_sessions.value.end()) return;
    // Someone besides the table still listens.
    if (it->second.stop.use_count() > 1) it->second.stop->store(true);
    core.hosting_sessions.value.erase(it);
}

}  // namespace varuno::app
