#pragma once
// The virtual-folder commands: reading the layout, changing it, and switching the mods of one
// folder on or off after the user reviewed the files that change.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mods/mod_folders.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// Both hold guard_lock for their whole run; they run on the blocking pool.
Result<mods::Saved> change_folder_layout(Core& core, std::string_view instance_id,
                                         const mods::FolderChange& change);
Status toggle_folder_mods(Core& core, std::string_view instance_id, std::string_view folder_id,
                          bool enable, const std::vector<std::string>& reviewed);

// `mod_folders`, `change_mod_folders`, `toggle_mod_virtual_folder`.
void register_mod_folder_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
