#pragma once
// The installed-mods commands: the inventory, whether the folder is shared, opening it,
// switching mods on and off, and pins.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// Both run on the window's thread: guard_lock is tried, never waited for, so a guarded update
// holding it through its protective backup cannot freeze the window.
Status toggle_mod_body(Core& core, std::string_view instance_id, const std::string& file_name,
                       bool enabled, bool shared_accepted);
Status open_mods_folder_body(Core& core, std::string_view instance_id);

// A task on the blocking pool: it waits for guard_lock.
Status set_mod_pin_body(Core& core, std::string_view instance_id, std::string_view file_name,
                        bool pinned);

// `installed_mods`, `mod_folder_shared`, `open_mods_folder`, `toggle_mod`, `set_mod_pin`,
// `mod_match_snapshot`, `mod_icons`.
void register_mod_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
