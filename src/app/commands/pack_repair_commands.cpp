#include "app/commands/pack_repair_commands.hpp"

#include "app/catalog_requests.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/mod_plans.hpp"
#include "app/pack_checks.hpp"
#include "app/pack_comparisons.hpp"
#include "app/pack_sources.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "mods/packs/mrpack.hpp"
#include "mods/version_jar.hpp"
#include "platform/random.hpp"

namespace varuno::app {

namespace packs = mods::packs;

namespace {

Failure repair_failure(std::string_view text) {
    return Failure(std::string(text));
}

}  // namespace

Result<RepairContext> check_repair_preconditions(Core& core, std::string_view instance_id) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(link, packs::read_pack_link(core.storage, instance_id));
    if (!link) return fail(repair_failure(packs::message::no_linked_pack));
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    VARUNO_TRY(dependencies, packs::check_export_loader(instance));
    if (dependencies != link->dependencies)
        return fail(repair_failure(packs::message::repair_environment_differs));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    VARUNO_TRY(hashed, hash_mods_of_instance(core, instance_id));
    VARUNO_TRY(folder, mods::resolve_mods_folder(core.storage, instance));
    VARUNO_TRY(journal, mods::read_mods_journal(folder));
    VARUNO_TRY(files, packs::inspect_linked_files(*link, hashed, journal));
    VARUNO_TRY(revision_now, current_revision(core, instance_id));
    if (revision_now != revision) return fail(repair_failure(packs::message::repair_mods_changed));
    return RepairContext{std::move(*link), std::move(instance), std::move(revision),
                         std::move(files), std::move(hashed)};
}

Result<std::vector<packs::RepairFile>> inspect_repair(Core& core, std::string_view instance_id) {
    VARUNO_TRY(context, check_repair_preconditions(core, instance_id));
    return std::move(context.files);
}

Result<mods::ModPlan> plan_repair(Core& core, std::string_view instance_id,
                                  const std::vector<packs::RepairChoice>& selected) {
    if (selected.empty() || selected.size() > packs::kMaxRepairChoices)
        return fail(repair_failure(packs::message::repair_nothing_chosen));
    VARUNO_TRY(context, check_repair_preconditions(core, instance_id));
    VARUNO_TRY(targets, packs::match_repair_choices(selected, context.files, context.link));

    mods::ModPlan plan;
    plan.action = mods::ModAction::repair;
    plan.id = platform::new_uuid_v4();
    plan.instance_id = std::string(instance_id);
    const catalog::CatalogClient client = core_catalog_client(core);
    for (const packs::RepairTarget& target : targets) {
        VARUNO_TRY(version, catalog::fetch_version_by_sha1(client, target.expected.sha1));
        VARUNO_TRY(file, mods::select_version_jar(client.site, version, context.instance));
        VARUNO_CHECK(packs::check_repair_jar(*file, target));
        VARUNO_TRY(project, catalog::fetch_modrinth_project(client, version.project_id));
        if (project.project_type != "mod" || project.client_side == "unsupported")
            return fail(repair_failure(packs::message::repair_client_mods_only));
        if (target.file.status == "damaged") {
            auto replaced =
                packs::repair_replacement(context.mods, target.file.name, version, project);
            if (!replaced) return fail(repair_failure(packs::message::repair_nothing_to_replace));
            plan.replacements.push_back(std::move(*replaced));
        }
        plan.mods.push_back(packs::repair_planned(version, project, *file, target.expected));
    }
    VARUNO_CHECK(verify_pack_link_unchanged(core, instance_id, &context.link));
    plan.warnings.emplace_back(packs::message::repair_warning);
    plan.revision = std::move(context.revision);
    plan.created = pack_clock_seconds(core);
    plan.reviewed_link = std::make_shared<const packs::Link>(std::move(context.link));
    return inspect_mods_for_change(core, std::move(plan));
}

void register_pack_repair_commands(Dispatcher& d) {
    d.add(
        "inspect_pack_repair",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(files, inspect_repair(*core, id));
            return to_json_text(files);
        },
        /*blocking=*/true);
    d.add(
        "plan_pack_repair",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(selected, c.args.list<packs::RepairChoice>("selected"));
            VARUNO_TRY(plan, plan_repair(*core, id, selected));
            return to_json_text(plan);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
