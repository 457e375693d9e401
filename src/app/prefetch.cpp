#include "app/prefetch.hpp"

#include <mutex>

#include "app/core.hpp"
#include "app/guards.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"

namespace varuno::app {

Status prefetch_game_body(Core& core, std::string_view parent, const std::optional<std::string>& instance_id) {
    std::unique_lock guard(core.guard_lock, std::try_to_lock);
    if (!guard.owns_lock()) return fail(guard_busy_sentence(core));
    return downloads::choose_prefetch(*core.downloads, core.storage, parent, instance_id);
}

downloads::TaskOutcome run_prefetch(Core& core, const std::string& instance_id, const std::string& child_id,
                                    const downloads::JobControlPtr& child_control,
                                    const downloads::JobControl& parent_control) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    bool games_running = false;
    {
        std::lock_guard lock(core.running_games.mutex);
        games_running = !core.running_games.value.empty();
    }
    if (!core.protecting_data.load() || games_running || core.servers.any_server_active())
        return std::unexpected(downloads::TaskError(Failure(std::string(downloads::message::prefetch_active_work))));
    return downloads::run_prefetch(
        *core.downloads,
        [&core, instance = std::move(instance), child_id, child_control] {
            return core.services.install_version_files(core, instance, child_id, child_control, true);
        },
        child_id, child_control, parent_control);
}

}  // namespace varuno::app
