#include "app/commands/mod_commands.hpp"

#include <exception>
#include <mutex>

#include "app/catalog_requests.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/mod_switching.hpp"
#include "app/mod_apply.hpp"
#include "base/record.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_icons.hpp"
#include "mods/mod_match.hpp"
#include "mods/mod_pins.hpp"
#include "mods/mods_folder.hpp"
#include "platform/files.hpp"

namespace varuno::app {

Status toggle_mod_body(Core& core, std::string_view instance_id, const std::string& file_name,
                       bool enabled, bool shared_accepted) {
    VARUNO_TRY(lock, try_change_lock(core));
    return set_mod_enabled(core, instance_id, std::span(&file_name, 1), enabled, shared_accepted);
}

Status open_mods_folder_body(Core& core, std::string_view instance_id) {
    VARUNO_TRY(lock, try_change_lock(core));
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_TRY(folder, mods::resolve_mods_folder(core.storage, instance));
    VARUNO_CHECK(platform::create_folders(folder));
    return core.open_path(folder);
}

Status set_mod_pin_body(Core& core, std::string_view instance_id, std::string_view file_name,
                        bool pinned) {
    std::lock_guard lock(core.guard_lock);
    VARUNO_CHECK(ensure_storage_idle(core));
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    return mods::set_mod_pin(core.storage, instance, file_name, pinned);
}

void register_mod_commands(Dispatcher& d) {
    d.add("installed_mods", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(mods, mods::installed_mod_files(core->storage, id));
        // Each row's key, unique in the folder: names that are not UTF-8 may be shown alike.
        auto list = record::ordered_value_of_own_text(to_json_text(mods).text);
        for (std::size_t i = 0; i < mods.size(); ++i)
            list[i]["entry"] = mods::listed_entry_key(mods[i].file_name);
        return JsonText{list.dump()};
    });
    d.add("mod_folder_shared", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(instance, instances::load_instance(core->storage, id));
        VARUNO_TRY(shared, mods::is_mods_folder_shared(core->storage, instance));
        return to_json_text(shared);
    });
    d.add("open_mods_folder", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_CHECK(open_mods_folder_body(*core, id));
        return null_json();
    });
    d.add("toggle_mod", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(file_name, c.args.text("fileName"));
        VARUNO_TRY(enabled, c.args.flag("enabled"));
        VARUNO_TRY(shared_accepted, c.args.optional_flag("sharedAccepted"));
        VARUNO_CHECK(
            toggle_mod_body(*core, id, file_name, enabled, shared_accepted.value_or(false)));
        return null_json();
    });
    d.add(
        "set_mod_pin",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(file_name, c.args.text("fileName"));
            VARUNO_TRY(pinned, c.args.flag("pinned"));
            Status done;
            try {
                done = set_mod_pin_body(*core, id, file_name, pinned);
            } catch (const std::exception&) {
                return fail(std::string(mods::message::pin_failed));
            }
            VARUNO_CHECK(done);
            return null_json();
        },
        true);
    d.add(
        "mod_match_snapshot",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            Result<mods::ModMatchSnapshot> snapshot;
            try {
                snapshot = mods::take_mod_match_snapshot(core->storage, id);
            } catch (const std::exception&) {
                return fail(std::string(mods::message::match_failed));
            }
            VARUNO_CHECK(snapshot);
            return to_json_text(*snapshot);
        },
        true);
    d.add(
        "mod_icons",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            const catalog::CatalogClient client = core_catalog_client(*core);
            VARUNO_TRY(icons, mods::collect_mod_icons(core->storage, id, client));
            return JsonText{icons.dump()};
        },
        true);
}

}  // namespace varuno::app
