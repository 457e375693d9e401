#include "app/commands/launch_settings_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"

namespace varuno::app {

namespace presets = instances::launch_presets;
namespace window = instances::launch_window;

namespace {

constexpr bool kBlocking = true;

void register_presets(Dispatcher& d) {
    d.add("list_launch_presets", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(list, presets::load_launch_presets(core->storage, id));
        return to_json_text(list);
    });
    d.add("save_launch_preset", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(preset, c.args.record<presets::Preset>("preset"));
        VARUNO_TRY(list, save_launch_preset_body(*core, id, std::move(preset)));
        return to_json_text(list);
    });
    d.add("remove_launch_preset", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(preset, c.args.text("preset"));
        VARUNO_TRY(list, remove_launch_preset_body(*core, id, preset));
        return to_json_text(list);
    });
    d.add("apply_launch_preset", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(preset, c.args.text("preset"));
        VARUNO_TRY(updated_at, c.args.text("updatedAt"));
        VARUNO_TRY(accepted, c.args.flag("accepted"));
        VARUNO_CHECK(apply_launch_preset_body(*core, id, preset, updated_at, accepted));
        return null_json();
    });
    d.add(
        "export_launch_preset",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(preset_id, c.args.text("preset"));
            VARUNO_TRY(preset, presets::select_launch_preset(core->storage, id, preset_id));
            VARUNO_TRY(chosen, c.app().save_file(presets::kSaveDialogTitle, presets::kProposedFileName,
                                                 FileFilter{std::string(presets::kFilterName),
                                                            std::string(presets::kFilterExtension)}));
            if (!chosen) return to_json_text(false);
            VARUNO_CHECK(presets::write_preset_file(*chosen, preset));
            return to_json_text(true);
        },
        kBlocking);
}

void register_window_options(Dispatcher& d) {
    d.add("launch_options", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(view, window::launch_window_options(core->storage, id));
        return to_json_text(view);
    });
    d.add("save_launch_options", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(options, c.args.record<window::Options>("options"));
        VARUNO_TRY(view, save_launch_options_body(*core, id, options));
        return to_json_text(view);
    });
}

}  // namespace

Result<std::vector<presets::Preset>> save_launch_preset_body(Core& core, std::string_view id, presets::Preset preset) {
    VARUNO_TRY(lock, try_change_lock(core));
    return presets::store_launch_preset(core.storage, id, std::move(preset));
}

Result<std::vector<presets::Preset>> remove_launch_preset_body(Core& core, std::string_view id,
                                                               std::string_view preset_id) {
    VARUNO_TRY(lock, try_change_lock(core));
    return presets::delete_launch_preset(core.storage, id, preset_id);
}

Status apply_launch_preset_body(Core& core, std::string_view id, std::string_view preset_id,
                                std::string_view updated_at, bool accepted) {
    if (!accepted) return fail(std::string(presets::sentence::not_accepted));
    VARUNO_TRY(lock, try_change_lock(core));
    VARUNO_CHECK(ensure_instance_changeable(core, id));
    return presets::apply_launch_preset_record(core.storage, id, preset_id, updated_at, core.clock->system_now());
}

Result<window::WindowOptionsView> save_launch_options_body(Core& core, std::string_view id,
                                                            const window::Options& options) {
    VARUNO_TRY(lock, try_change_lock(core));
    return window::save_window_options(core.storage, id, options);
}

void register_launch_settings_commands(Dispatcher& d) {
    register_presets(d);
    register_window_options(d);
}

}  // namespace varuno::app
