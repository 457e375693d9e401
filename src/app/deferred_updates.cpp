#include "app/deferred_updates.hpp"

#include <mutex>

#include "app/core.hpp"
#include "app/guards.hpp"
#include "app/run_neighbours.hpp"
#include "app/mod_apply.hpp"
#include "app/mod_plans.hpp"
#include "base/runtime.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"

namespace varuno::app {

namespace {

std::int64_t unix_now(Core& core) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               core.clock->system_now().time_since_epoch())
        .count();
}

bool reservable(const mods::ModPlan& plan) {
    return plan.action == mods::ModAction::update && !plan.shared && !plan.replacements.empty() &&
           std::ranges::none_of(plan.mods,
                                [](const mods::Planned& m) { return m.local_source.has_value(); });
}

// Tries until the reservation is applied or set aside; ends with Core.
void start_reserved_apply(const std::shared_ptr<Core>& core, std::string instance_id,
                          std::string plan_id) {
    base::shared_runtime().spawn_blocking([weak = std::weak_ptr<Core>(core),
                                           instance_id = std::move(instance_id),
                                           plan_id = std::move(plan_id)] {
        for (;;) {
            std::shared_ptr<base::Clock> clock;
            {
                auto core = weak.lock();
                if (!core || apply_reserved_update(core, instance_id, plan_id)) return;
                clock = core->clock;
            }
            clock->sleep_for(kReservationRetry);
        }
    });
}

}  // namespace

Status defer_mod_update_body(Core& core, std::string_view plan_id, bool accepted) {
    if (!accepted) return fail(std::string(sentence::defer_not_accepted));
    std::lock_guard lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    auto plan = find_mod_plan(core, plan_id);
    if (!plan) return fail(std::string(sentence::no_reviewed_plan));
    if (!reservable(*plan)) return fail(std::string(sentence::only_isolated_updates));
    const auto age = unix_now(core) - plan->created;
    if (age < 0 || age > mods::kModPlanLifetimeSeconds)
        return fail(std::string(sentence::review_expired));
    VARUNO_TRY(instance, instances::load_instance(core.storage, plan->instance_id));
    VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    if (revision != plan->revision) return fail(std::string(sentence::review_changed));
    // The runs are read under the reservations' lock, which an ending run takes to leave them:
    // no run ends between the reading and the reservation.
    std::lock_guard reserved(core.deferred_updates.mutex);
    std::set<std::string> runs;
    {
        std::lock_guard running(core.running_games.mutex);
        for (const auto& [run, id] : core.running_games.value)
            if (id == plan->instance_id) runs.insert(run);
    }
    if (runs.empty()) return fail(std::string(sentence::game_already_ended));
    auto& map = core.deferred_updates.value;
    if (map.contains(plan->instance_id)) return fail(std::string(sentence::reservation_exists));
    const std::string instance_id = plan->instance_id;
    map.emplace(instance_id, Reservation{.plan = *plan,
                                         .error = std::nullopt,
                                         .reserved_at = core.clock->now(),
                                         .awaited_runs = std::move(runs)});
    // Reserved plans are no longer installed directly.
    forget_mod_plan(core, plan_id);
    return {};
}

Status cancel_deferred_update_body(Core& core, std::string_view plan_id) {
    // On the main thread: tried, never waited for. A running job does not keep a reservation
    // from being cancelled.
    std::unique_lock lock(core.guard_lock, std::try_to_lock);
    if (!lock) return fail(guard_busy_sentence(core));
    std::lock_guard reserved(core.deferred_updates.mutex);
    const auto removed = std::erase_if(core.deferred_updates.value, [&](const auto& entry) {
        return entry.second.plan.id == plan_id;
    });
    if (removed == 0) return fail(std::string(sentence::reservation_gone));
    return {};
}

void run_deferred_updates(const std::shared_ptr<Core>& core, std::string_view run_id,
                          bool normal_exit) {
    // No change lock: the run's job ends after this, and waits for no long change.
    std::lock_guard end(core->run_end_lock);
    std::lock_guard lock(core->deferred_updates.mutex);
    std::string instance_id;
    {
        std::lock_guard running(core->running_games.mutex);
        auto it = core->running_games.value.find(std::string(run_id));
        if (it == core->running_games.value.end()) return;
        instance_id = it->second;
        core->running_games.value.erase(it);
    }
    auto found = core->deferred_updates.value.find(instance_id);
    if (found == core->deferred_updates.value.end() || found->second.error) return;
    auto& reservation = found->second;
    if (reservation.awaited_runs.erase(std::string(run_id)) == 0 || !normal_exit) {
        reservation.error = kDeferredUpdateSkipped;
        return;
    }
    if (reservation.awaited_runs.empty())
        start_reserved_apply(core, instance_id, reservation.plan.id);
}

bool apply_reserved_update(const std::shared_ptr<Core>& core, std::string_view instance_id,
                           std::string_view plan_id) {
    std::lock_guard change(core->guard_lock);
    std::lock_guard lock(core->deferred_updates.mutex);
    auto found = core->deferred_updates.value.find(std::string(instance_id));
    if (found == core->deferred_updates.value.end()) return true;
    auto& reservation = found->second;
    if (reservation.plan.id != plan_id || reservation.error || !reservation.awaited_runs.empty())
        return true;
    if (core->clock->now() - reservation.reserved_at >= kReservationLifetime ||
        instance_runs(*core, instance_id)) {
        reservation.error = std::string(sentence::reservation_expired);
        return true;
    }
    if (!ensure_storage_idle(*core)) return false;
    auto started = start_mod_apply(core, reservation.plan, false);
    if (!started) {
        reservation.error =
            std::string(sentence::reservation_not_applied) + started.error().message;
        return true;
    }
    core->deferred_updates.value.erase(found);
    return true;
}

}  // namespace varuno::app
