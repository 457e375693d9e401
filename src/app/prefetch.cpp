#include "app/prefetch.hpp"

#include <mutex>

#include "app/core.hpp"
#include "app/guards.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"

namespace varuno::app {

namespace {

// The caller holds the change lock.
Status choose_prefetch(downloads::JobManager& jobs, const storage::StoragePaths& paths,
                       std::string_view parent, const std::optional<std::string>& instance_id) {
    auto lock = jobs.lock_prefetch_slot();
    auto& slot = lock.slot();
    if (!slot || slot->parent != parent) return fail(std::string(sentence::prefetch_closed));
    if (!instance_id) {
        slot->requested.reset();
        return {};
    }
    VARUNO_TRY(instance, instances::load_instance(paths, *instance_id));
    if (slot->requested || instance.id == slot->owner || instance.imported_version ||
        instance.version.starts_with("custom-"))
        return fail(std::string(sentence::prefetch_other_only));
    slot->requested = instance.id;
    return {};
}

}  // namespace

Status prefetch_game_body(Core& core, std::string_view parent, const std::optional<std::string>& instance_id) {
    std::unique_lock guard(core.guard_lock, std::try_to_lock);
    if (!guard.owns_lock()) return fail(guard_busy_sentence(core));
    return choose_prefetch(*core.downloads, core.storage, parent, instance_id);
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
        return std::unexpected(
            downloads::TaskError(Failure(std::string(sentence::prefetch_active_work))));
    return downloads::run_prefetch(
        *core.downloads,
        [&core, instance = std::move(instance), child_id, child_control] {
            return core.services.install_version_files(core, instance, child_id, child_control, true);
        },
        child_id, child_control, parent_control);
}

}  // namespace varuno::app
