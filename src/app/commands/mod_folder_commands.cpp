#include "app/commands/mod_folder_commands.hpp"

#include <mutex>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/mod_switching.hpp"
#include "instances/instance_store.hpp"

namespace varuno::app {

Result<mods::Saved> change_folder_layout(Core& core, std::string_view instance_id,
                                         const mods::FolderChange& change) {
    std::lock_guard lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_TRY(layout, mods::load_folder_layout(core.storage, instance_id));
    VARUNO_CHECK(mods::apply_folder_change(core.storage, instance, layout, change));
    VARUNO_CHECK(mods::store_folder_layout(core.storage, instance_id, layout));
    // Read back afresh: a failure here is reported although the change is stored.
    return mods::current_folder_layout(core.storage, instance_id);
}

Status toggle_folder_mods(Core& core, std::string_view instance_id, std::string_view folder_id,
                          bool enable, const std::vector<std::string>& reviewed) {
    std::lock_guard lock(core.guard_lock);
    VARUNO_TRY(targets, mods::reviewed_folder_targets(core.storage, instance_id, folder_id, enable,
                                                      reviewed));
    // A folder toggle never changes a mods folder other instances see.
    return set_mod_enabled(core, instance_id, targets, enable, false);
}

void register_mod_folder_commands(Dispatcher& d) {
    d.add(
        "mod_folders",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(layout, mods::current_folder_layout(core->storage, id));
            return to_json_text(layout);
        },
        true);
    d.add(
        "change_mod_folders",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(change, c.args.record<mods::FolderChange>("action"));
            VARUNO_TRY(layout, change_folder_layout(*core, id, change));
            return to_json_text(layout);
        },
        true);
    d.add(
        "toggle_mod_virtual_folder",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(folder, c.args.text("folder"));
            VARUNO_TRY(enable, c.args.flag("enable"));
            VARUNO_TRY(reviewed, c.args.list<std::string>("reviewed"));
            VARUNO_CHECK(toggle_folder_mods(*core, id, folder, enable, reviewed));
            return null_json();
        },
        true);
}

}  // namespace varuno::app
