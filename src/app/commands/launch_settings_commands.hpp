#pragma once
// The launch presets and the launch-window options of an instance. The changing commands run on
// the window's thread, so they try guard_lock and answer with the guard sentence when it is held.

#include <string_view>

#include "base/result.hpp"
#include "instances/launch_options.hpp"
#include "instances/launch_presets.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

Result<std::vector<instances::launch_presets::Preset>> save_launch_preset_body(
    Core& core, std::string_view id, instances::launch_presets::Preset preset);
Result<std::vector<instances::launch_presets::Preset>> remove_launch_preset_body(Core& core, std::string_view id,
                                                                                 std::string_view preset_id);
// Consent is asked for first, before any guard.
Status apply_launch_preset_body(Core& core, std::string_view id, std::string_view preset_id,
                                std::string_view updated_at, bool accepted);
Result<instances::launch_window::WindowOptionsView> save_launch_options_body(
    Core& core, std::string_view id, const instances::launch_window::Options& options);

void register_launch_settings_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
