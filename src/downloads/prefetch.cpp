#include "downloads/prefetch.hpp"

#include <future>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "base/runtime.hpp"
#include "downloads/scheduling/checkpoints.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"

namespace varuno::downloads {

void PrefetchSlotGuard::release() {
    if (released_) return;
    released_ = true;
    auto lock = core_->downloads->lock_prefetch_slot();
    if (lock.slot() && lock.slot()->parent == parent_) lock.slot().reset();
}

Status prefetch_game_body(app::Core& core, std::string_view parent, const std::optional<std::string>& instance_id) {
    // A main-thread command: it tries the change lock instead of waiting for it.
    std::unique_lock guard(core.guard_lock, std::try_to_lock);
    if (!guard.owns_lock()) return fail(app::guard_busy_sentence(core));
    auto lock = core.downloads->lock_prefetch_slot();
    auto& slot = lock.slot();
    if (!slot || slot->parent != parent) return fail(std::string(message::prefetch_closed));
    if (!instance_id) {
        slot->requested.reset();
        return {};
    }
    VARUNO_TRY(instance, instances::load_instance(core.storage, *instance_id));
    if (slot->requested || instance.id == slot->owner || instance.imported_version ||
        instance.version.starts_with("custom-"))
        return fail(std::string(message::prefetch_other_only));
    slot->requested = instance.id;
    return {};
}

std::unique_ptr<PrefetchSlotGuard> claim_prefetch_slot(const std::shared_ptr<app::Core>& core, std::string_view parent,
                                                       std::string_view owner, bool offer) {
    if (offer) {
        auto lock = core->downloads->lock_prefetch_slot();
        lock.slot() = PrefetchSlot{std::string(parent), std::string(owner), std::nullopt};
    }
    return std::make_unique<PrefetchSlotGuard>(core, std::string(parent));
}

Status start_prefetch_job(PrefetchSlotGuard& guard, const JobControl& parent_control, bool last_file) {
    auto& core = guard.core();
    std::optional<std::string> requested;
    {
        auto lock = core.downloads->lock_prefetch_slot();
        auto& slot = lock.slot();
        if (!slot || slot->parent != guard.parent() || (!last_file && !slot->requested)) return {};
        requested = slot->requested;
        slot.reset();
    }
    if (!requested) return {};
    VARUNO_CHECK(wait_if_paused(parent_control));
    VARUNO_TRY(child, core.downloads->create_job(std::string(key_prefix::prefetch) + *requested));
    auto outcome = run_prefetch(core, *requested, child.id, child.control, parent_control);
    core.downloads->finish_job(child.id, outcome);
    return wait_if_paused(parent_control);
}

TaskOutcome run_prefetch(app::Core& core, const std::string& instance_id, const std::string& child_id,
                         const JobControlPtr& child_control, const JobControl& parent_control) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    bool games_running = false;
    {
        std::lock_guard lock(core.running_games.mutex);
        games_running = !core.running_games.value.empty();
    }
    if (!core.protecting_data.load() || games_running || core.servers.any_server_active())
        return std::unexpected(TaskError(Failure(std::string(message::prefetch_active_work))));

    // The installation runs beside this loop, which ticks the child's rate and watches both
    // cancel flags; a cancel abandons the installation (it stops at its next checkpoint).
    auto done = std::make_shared<std::promise<TaskOutcome>>();
    auto result = done->get_future();
    base::shared_runtime().spawn_blocking([&core, instance, child_id, child_control, done]() mutable {
        done->set_value(core.services.install_version_files(core, instance, child_id, child_control, true));
    });
    while (result.wait_for(kPrefetchTick) != std::future_status::ready) {
        core.downloads->tick_job_rate(child_id);
        if (parent_control.cancelled.load() || child_control->cancelled.load()) {
            child_control->cancelled = true;
            // The installation stops at its next checkpoint; it uses Core until then.
            result.wait();
            return std::unexpected(TaskError(Failure(std::string(message::prefetch_cancelled))));
        }
    }
    auto outcome = result.get();
    if (!outcome) return outcome;
    core.downloads->set_job_running(child_id, phase::prefetched, message::prefetch_checked);
    return {};
}

void register_prefetch_commands(app::Dispatcher& d) {
    d.add("prefetch_game", [](app::CommandContext& c) -> app::CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(parent, c.args.text("parent"));
        VARUNO_TRY(instance, c.args.optional_text("instanceId"));
        VARUNO_CHECK(prefetch_game_body(*core, parent, instance));
        return app::null_json();
    });
}

}  // namespace varuno::downloads
