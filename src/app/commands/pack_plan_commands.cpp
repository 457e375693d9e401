#include "app/commands/pack_plan_commands.hpp"

#include <memory>

#include "app/catalog_requests.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/mod_planning.hpp"
#include "app/mod_plans.hpp"
#include "app/pack_comparisons.hpp"
#include "app/pack_sources.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/packs/pack_config.hpp"
#include "mods/packs/pack_plan.hpp"
#include "mods/packs/pack_tracking.hpp"
#include "mods/version_jar.hpp"

namespace varuno::app {

namespace packs = mods::packs;

namespace {

Failure plan_failure(std::string_view text) {
    return Failure(std::string(text));
}

std::string now_text(const Core& core) {
    return record::format_time(core.clock->system_now());
}

// The plan's later steps, or the plan taken out of the store again when one of them fails: a
// refused command leaves no plan behind.
Result<mods::ModPlan> finish_or_forget(Core& core, const std::string& plan_id,
                                       Result<mods::ModPlan> finished) {
    if (!finished) forget_mod_plan(core, plan_id);
    return finished;
}

Result<mods::ModPlan> finish_import(Core& core, const packs::PackSource& source,
                                    const std::vector<std::string>& optional, mods::ModPlan plan) {
    VARUNO_TRY(game_dir, instances::instance_game_dir(core.storage, plan.instance_id));
    VARUNO_TRY(configuration, packs::plan_config_changes(game_dir, source.path, source.digest,
                                                         source.configuration));
    plan.configuration = std::move(configuration);
    plan.reviewed_link = packs::shared_link(packs::build_pack_link(source, optional, now_text(core)));
    if (plan.reviewed_link) plan.warnings.emplace_back(packs::message::import_tracking_note);
    plan.warnings.push_back("모드팩 " + packs::pack_title(source) +
                            std::string(packs::message::import_note_suffix));
    plan.warnings.emplace_back(packs::message::import_dependency_note);
    return inspect_mods_for_change(core, std::move(plan));
}

}  // namespace

Result<ResolvedPack> plan_pack_source(Core& core, std::string_view instance_id,
                                      std::string_view source_id,
                                      const std::vector<std::string>& optional) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    VARUNO_TRY(source, fresh_pack_source(core, source_id));
    VARUNO_TRY(read, packs::read_mrpack(source.path, core.catalog_site));
    if (read.sha256 != source.digest)
        return fail(plan_failure(packs::message::chosen_pack_changed));
    VARUNO_TRY(dependencies, packs::check_export_loader(instance));
    if (dependencies != source.dependencies)
        return fail(plan_failure(packs::message::pack_environment_differs));
    VARUNO_CHECK(packs::check_optional_paths(source, optional));

    const catalog::CatalogClient client = core_catalog_client(core);
    ResolvedPack resolved;
    for (const packs::PackFile* entry : packs::selected_pack_files(source, optional)) {
        VARUNO_TRY(version, catalog::fetch_version_by_sha1(client, entry->hashes.at("sha1")));
        VARUNO_TRY(file, mods::select_version_jar(client.site, version, instance));
        VARUNO_CHECK(packs::check_resolved_file(*entry, *file));
        resolved.releases.push_back(std::move(version));
    }
    if (resolved.releases.empty()) return fail(plan_failure(packs::message::nothing_to_import));
    resolved.source = std::move(source);
    return resolved;
}

Result<mods::ModPlan> plan_pack_import(Core& core, std::string_view instance_id,
                                       std::string_view source_id,
                                       const std::vector<std::string>& optional) {
    VARUNO_TRY(resolved, plan_pack_source(core, instance_id, source_id, optional));
    VARUNO_TRY(plan, plan_mod_changes(core, core_catalog_reads(core), instance_id,
                                      resolved.releases, mods::ModAction::import));
    const std::string plan_id = plan.id;
    return finish_or_forget(core, plan_id,
                            finish_import(core, resolved.source, optional, std::move(plan)));
}

Result<mods::ModPlan> plan_pack_sync(Core& core, std::string_view instance_id,
                                     std::string_view comparison_id) {
    VARUNO_TRY(first, load_comparison(core, instance_id, comparison_id));
    VARUNO_TRY(resolved, plan_pack_source(core, instance_id, first.source_id, first.optional));
    VARUNO_TRY(plan, plan_mod_changes(core, core_catalog_reads(core), instance_id,
                                      resolved.releases, mods::ModAction::sync));
    const std::string plan_id = plan.id;
    // Everything is proven once more after the catalog lookups.
    auto second = load_comparison(core, instance_id, first.id);
    if (!second) return finish_or_forget(core, plan_id, fail(second.error()));
    return finish_or_forget(core, plan_id,
                            plan_pack_sync_body(core, resolved.source, *second, std::move(plan)));
}

Result<mods::ModPlan> plan_pack_sync_body(Core& core, const packs::PackSource& source,
                                          const packs::PackComparison& comparison,
                                          mods::ModPlan plan) {
    if (packs::sync_changes_nothing(plan, comparison.configuration)) {
        forget_mod_plan(core, plan.id);
        return fail(plan_failure(packs::message::sync_changes_nothing));
    }
    plan.warnings.push_back(packs::pack_title(source) +
                            std::string(packs::message::sync_note_suffix));
    plan.configuration = comparison.configuration;
    plan.reviewed_link =
        packs::shared_link(packs::build_pack_link(source, comparison.optional, now_text(core)));
    if (plan.reviewed_link) plan.warnings.emplace_back(packs::message::sync_tracking_note);
    plan.comparison = std::make_shared<const packs::PackComparison>(comparison);
    return inspect_mods_for_change(core, std::move(plan));
}

void register_pack_plan_commands(Dispatcher& d) {
    d.add(
        "plan_pack_import",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(source_id, c.args.text("sourceId"));
            VARUNO_TRY(optional, c.args.list<std::string>("optional"));
            VARUNO_TRY(plan, plan_pack_import(*core, id, source_id, optional));
            return to_json_text(plan);
        },
        /*blocking=*/true);
    d.add(
        "plan_pack_sync",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(comparison_id, c.args.text("comparisonId"));
            VARUNO_TRY(plan, plan_pack_sync(*core, id, comparison_id));
            return to_json_text(plan);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
