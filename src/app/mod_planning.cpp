#include "app/mod_planning.hpp"

#include <chrono>

#include "app/catalog_requests.hpp"
#include "app/core.hpp"
#include "app/guards.hpp"
#include "app/mod_plans.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_planning.hpp"
#include "mods/mods_folder.hpp"
#include "mods/update_policy.hpp"

namespace varuno::app {

mods::CatalogReads core_catalog_reads(const Core& core) {
    return mods::catalog_reads(core_catalog_client(core));
}

Result<mods::ModPlan> plan_mod_changes(Core& core, const mods::CatalogReads& reads,
                                       std::string_view instance_id,
                                       std::span<const catalog::Version> requested,
                                       mods::ModAction action) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    mods::PlanBasis basis;
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(mods::require_mod_loader(instance));
    if (action == mods::ModAction::update || action == mods::ModAction::sync)
        VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    VARUNO_TRY(installed, mods::installed_mod_files(core.storage, instance.id));
    VARUNO_CHECK(mods::check_requested_projects(requested));
    VARUNO_TRY(policy, mods::load_update_policy(core.storage, instance.id));
    basis.instance = std::move(instance);
    basis.installed = std::move(installed);
    basis.revision = std::move(revision);
    basis.policy = std::move(policy);
    const auto created = std::chrono::duration_cast<std::chrono::seconds>(
                             core.clock->system_now().time_since_epoch())
                             .count();
    VARUNO_TRY(plan,
               mods::assemble_mod_plan(core.storage, reads, basis, requested, action, created));
    return inspect_mods_for_change(core, std::move(plan));
}

Result<mods::ModPlan> keep_if_revision(Core& core, mods::ModPlan plan, std::string_view revision,
                                       std::string_view sentence) {
    if (plan.revision == revision) return plan;
    forget_mod_plan(core, plan.id);
    return fail(std::string(sentence));
}

}  // namespace varuno::app
