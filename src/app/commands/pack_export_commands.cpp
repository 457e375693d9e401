#include "app/commands/pack_export_commands.hpp"

#include <mutex>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/pack_sources.hpp"
#include "base/ascii.hpp"
#include "base/text.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "platform/random.hpp"

namespace varuno::app {

namespace packs = mods::packs;

namespace {

Failure export_refusal(std::string_view text) {
    return Failure(std::string(text));
}

Result<std::string> current_revision(Core& core, std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    return mods::mods_revision(core.storage, instance);
}

}  // namespace

Result<packs::ExportPlan> plan_pack_export(Core& core, std::string_view instance_id,
                                           std::string_view name, std::string_view pack_version) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_CHECK(packs::check_export_name(name, pack_version));
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(packs::check_export_loader(instance));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    VARUNO_TRY(listing, mods::installed_mod_files(core.storage, instance.id));
    VARUNO_TRY(folder, mods::resolve_mods_folder(core.storage, instance));
    const catalog::CatalogClient client{.http = core.http_options, .site = core.catalog_site};
    const packs::ReleaseFetch fetch = [&client](std::string_view version_id) {
        return catalog::fetch_modrinth_version(client, version_id);
    };
    VARUNO_TRY(plan, packs::build_export_plan(core.catalog_site, instance, folder, listing, fetch,
                                              name, pack_version));
    plan.id = platform::new_uuid_v4();
    plan.revision = std::move(revision);
    plan.created = pack_clock_seconds(core);

    std::lock_guard lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(revision_now, current_revision(core, instance.id));
    if (revision_now != plan.revision)
        return fail(export_refusal(packs::message::export_mods_changed));
    {
        std::lock_guard store(core.pack_exports.mutex);
        packs::store_export_plan(core.pack_exports.value, plan);
    }
    return plan;
}

Result<std::string> write_mrpack(Core& core, std::string_view plan_id,
                                 const std::filesystem::path& target, bool accepted) {
    if (!accepted) return fail(export_refusal(packs::message::export_not_accepted));
    std::lock_guard lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    std::optional<packs::ExportPlan> plan;
    {
        std::lock_guard store(core.pack_exports.mutex);
        auto it = core.pack_exports.value.find(std::string(plan_id));
        if (it != core.pack_exports.value.end()) plan = it->second;
    }
    if (!plan) return fail(export_refusal(packs::message::export_unknown));
    if (!packs::export_plan_fresh(*plan, pack_clock_seconds(core)))
        return fail(export_refusal(packs::message::export_expired));
    VARUNO_TRY(revision, current_revision(core, plan->instance_id));
    if (revision != plan->revision) return fail(export_refusal(packs::message::export_expired));
    if (base::ascii_lower(target.extension().string()) != ".mrpack")
        return fail(export_refusal(packs::message::export_extension));
    if (target.parent_path().empty()) return fail(export_refusal(packs::message::export_no_folder));
    VARUNO_CHECK(packs::write_mrpack_file(target, plan->index));
    return base::decode_output_line(target.string());
}

Result<std::optional<std::string>> save_pack_export_body(Core& core, AppHandle& app,
                                                         std::string_view plan_id, bool accepted) {
    if (!accepted) return fail(export_refusal(packs::message::export_not_accepted));
    VARUNO_TRY(picked, app.save_file(packs::kExportSaveTitle, packs::kExportSuggestedName,
                                     {std::string(packs::kPackFilterName),
                                      std::string(packs::kPackExtension)}));
    if (!picked) return std::optional<std::string>{};
    VARUNO_TRY(written, write_mrpack(core, plan_id, *picked, accepted));
    return std::optional<std::string>(std::move(written));
}

void register_pack_export_commands(Dispatcher& d) {
    d.add(
        "plan_pack_export",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(name, c.args.text("name"));
            VARUNO_TRY(pack_version, c.args.text("packVersion"));
            VARUNO_TRY(plan, plan_pack_export(*core, id, name, pack_version));
            return to_json_text(plan);
        },
        /*blocking=*/true);
    d.add(
        "save_pack_export",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(plan_id, c.args.text("planId"));
            VARUNO_TRY(accepted, c.args.flag("accepted"));
            VARUNO_TRY(written, save_pack_export_body(*core, c.app(), plan_id, accepted));
            return to_json_text(written);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
