#include "app/commands/mod_removal_commands.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/catalog_requests.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/mod_plans.hpp"
#include "catalog/catalog_client.hpp"
#include "downloads/hosts.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_pins.hpp"
#include "mods/mods_folder.hpp"
#include "mods/packs/pack_link.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"

namespace varuno::app {

namespace {

Status refuse_data_guard(const Core& core) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return {};
}

std::int64_t unix_seconds(Core& core) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               core.clock->system_now().time_since_epoch())
        .count();
}

// Every other enabled catalog mod, proven to be its release: the mods whose requirements the
// selected file may be meeting.
Result<std::vector<mods::ConfirmedMod>> confirm_other_mods(
    const Core& core, const instances::Instance& instance, const mods::Installed& selected,
    const std::vector<mods::Installed>& inventory) {
    const catalog::CatalogClient client = core_catalog_client(core);
    std::vector<mods::ConfirmedMod> confirmed;
    for (const mods::Installed& entry : inventory) {
        if (entry.file_name == selected.file_name || !entry.enabled || !entry.project_id) continue;
        VARUNO_TRY(folder, mods::resolve_mods_folder(core.storage, instance));
        VARUNO_TRY(path, platform::resolve_safe_path(folder, entry.file_name));
        VARUNO_TRY(same, downloads::verify_file_sha1(path, entry.sha1, entry.bytes));
        if (!same) return fail(mods::other_file_changed_message(entry.title));
        if (!entry.version_id) return fail(std::string(mods::message::other_version_unknown));
        VARUNO_TRY(version, catalog::fetch_modrinth_version(client, *entry.version_id));
        if (!mods::matches_official_file(entry, version))
            return fail(mods::other_not_official_message(entry.title));
        confirmed.push_back({entry, std::move(version)});
    }
    return confirmed;
}

Status refuse_linked_pack(const Core& core, std::string_view instance_id) {
    VARUNO_TRY(link, mods::packs::read_pack_link(core.storage, instance_id));
    if (link) return fail(std::string(mods::message::linked_pack_excluded));
    return {};
}

}  // namespace

Result<mods::ModPlan> plan_mod_removal(Core& core, std::string_view instance_id,
                                       std::string_view file_name) {
    VARUNO_CHECK(refuse_data_guard(core));
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    VARUNO_TRY(inventory, mods::installed_mod_files(core.storage, instance_id));
    VARUNO_TRY(chosen, mods::find_listed_mod(inventory, file_name));
    mods::Installed selected = *chosen;

    VARUNO_TRY(folder, mods::resolve_mods_folder(core.storage, instance));
    VARUNO_TRY(path, platform::resolve_safe_path(folder, selected.file_name));
    VARUNO_TRY(sha1, mods::hash_mod_file_sha1(path));
    // A catalog mod must still be the release it was installed from; a manual file has no
    // record to compare.
    if (selected.project_id) {
        if (sha1 != selected.sha1) return fail(std::string(mods::message::selected_file_changed));
        if (!selected.version_id) return fail(std::string(mods::message::selected_version_unknown));
        VARUNO_TRY(version, catalog::fetch_modrinth_version(core_catalog_client(core),
                                                            *selected.version_id));
        if (!mods::matches_official_file(selected, version))
            return fail(std::string(mods::message::selected_not_official));
    }
    selected.sha1 = std::move(sha1);

    // A switched-off or manual file meets no requirement anyone relies on here.
    if (selected.enabled && selected.project_id) {
        VARUNO_TRY(confirmed, confirm_other_mods(core, instance, selected, inventory));
        VARUNO_CHECK(mods::refuse_dependents(selected, confirmed));
    }
    mods::ModPlan plan =
        mods::removal_plan(platform::new_uuid_v4(), std::string(instance_id), std::move(selected),
                           inventory, std::move(revision), unix_seconds(core));
    return inspect_mods_for_change(core, std::move(plan));
}

Result<mods::OrphanList> list_mod_orphans(Core& core, std::string_view instance_id) {
    VARUNO_CHECK(refuse_data_guard(core));
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(mods::require_mod_loader(instance));
    VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    VARUNO_CHECK(refuse_linked_pack(core, instance_id));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    VARUNO_TRY(folder, mods::resolve_mods_folder(core.storage, instance));
    VARUNO_TRY(inventory, mods::scan_mods_folder(folder));
    // Without a candidate nothing is hashed, listed or fetched.
    if (std::ranges::none_of(inventory, mods::is_orphan_candidate))
        return mods::OrphanList{std::move(revision), {}};
    VARUNO_CHECK(mods::refuse_unsafe_orphan_inventory(inventory));
    VARUNO_CHECK(mods::refuse_unknown_folder_entries(folder, inventory));

    const catalog::CatalogClient client = core_catalog_client(core);
    std::vector<mods::ConfirmedMod> confirmed;
    for (const mods::Installed& entry : inventory) {
        VARUNO_TRY(path, platform::resolve_safe_path(folder, entry.file_name));
        VARUNO_TRY(same, downloads::verify_file_sha1(path, entry.sha1, entry.bytes));
        if (!same) return fail(std::string(mods::message::orphan_file_changed));
        VARUNO_TRY(version, catalog::fetch_modrinth_version(client, *entry.version_id));
        if (!mods::matches_official_file(entry, version))
            return fail(std::string(mods::message::orphan_not_official));
        confirmed.push_back({entry, std::move(version)});
    }

    VARUNO_TRY(reloaded, instances::load_instance(core.storage, instance_id));
    VARUNO_TRY(again, mods::mods_revision(core.storage, reloaded));
    if (again != revision) return fail(std::string(mods::message::orphan_list_changed));
    VARUNO_TRY(items, mods::find_orphan_dependencies(confirmed));
    return mods::OrphanList{std::move(revision), std::move(items)};
}

Result<mods::ModPlan> plan_orphan_removal(Core& core, std::string_view instance_id,
                                          std::string_view file_name, std::string_view revision) {
    VARUNO_TRY(list, list_mod_orphans(core, instance_id));
    if (list.revision != revision ||
        std::ranges::find(list.items, file_name, &mods::Installed::file_name) == list.items.end())
        return fail(std::string(mods::message::orphan_target_changed));
    VARUNO_TRY(plan, plan_mod_removal(core, instance_id, file_name));
    // The plan must still stand for the list the user reviewed, and the instance must not have
    // been tied to a pack meanwhile; a refused plan leaves the store.
    auto link = mods::packs::read_pack_link(core.storage, instance_id);
    if (plan.revision != revision || !link || link->has_value()) {
        forget_mod_plan(core, plan.id);
        if (!link) return fail(link.error());
        return fail(std::string(mods::message::orphan_environment_changed));
    }
    return plan;
}

void register_mod_removal_commands(Dispatcher& d) {
    d.add(
        "plan_mod_remove",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(file_name, c.args.text("fileName"));
            VARUNO_TRY(plan, plan_mod_removal(*core, id, file_name));
            return to_json_text(plan);
        },
        true);
    d.add(
        "mod_orphans",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(list, list_mod_orphans(*core, id));
            return to_json_text(list);
        },
        true);
    d.add(
        "plan_orphan_removal",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(file_name, c.args.text("fileName"));
            VARUNO_TRY(revision, c.args.text("revision"));
            VARUNO_TRY(plan, plan_orphan_removal(*core, id, file_name, revision));
            return to_json_text(plan);
        },
        true);
}

}  // namespace varuno::app
