#include "app/mod_plans.hpp"

#include <mutex>

#include "app/core.hpp"
#include "app/guards.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"

namespace varuno::app {

namespace {

// Plans that replace files or change the pack need the isolated environment that the
// protective backup covers; installs and local JARs are checked when they are applied.
bool needs_isolated_environment(mods::ModAction action) {
    return action != mods::ModAction::install && action != mods::ModAction::local;
}

}  // namespace

Result<mods::ModPlan> inspect_mods_for_change(Core& core, mods::ModPlan plan) {
    // Held to the end, so no switch, pin or apply comes between the comparison and the insert.
    std::lock_guard lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    if (needs_isolated_environment(plan.action)) {
        VARUNO_TRY(instance, instances::load_instance(core.storage, plan.instance_id));
        VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    }
    VARUNO_TRY(instance, instances::load_instance(core.storage, plan.instance_id));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    if (revision != plan.revision) return fail(std::string(mods::message::revision_changed));
    {
        std::lock_guard plans(core.mod_plans.mutex);
        if (core.mod_plans.value.size() >= kModPlanCapacity) core.mod_plans.value.clear();
        core.mod_plans.value.insert_or_assign(plan.id, plan);
    }
    return plan;
}

std::optional<mods::ModPlan> find_mod_plan(const Core& core, std::string_view plan_id) {
    std::lock_guard lock(core.mod_plans.mutex);
    auto found = core.mod_plans.value.find(std::string(plan_id));
    if (found == core.mod_plans.value.end()) return std::nullopt;
    return found->second;
}

void forget_mod_plan(Core& core, std::string_view plan_id) {
    std::lock_guard lock(core.mod_plans.mutex);
    core.mod_plans.value.erase(std::string(plan_id));
}

}  // namespace varuno::app
