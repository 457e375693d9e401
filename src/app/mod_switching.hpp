#pragma once
// Switching an instance's mods on and off, after the checks every switch makes first.

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "mods/mod_switch.hpp"

namespace varuno::app {

class Core;

// Switches the named files of the instance's mods folder in one direction. The caller holds
// guard_lock; the storage guards, the instance and its interrupted mod changes come first.
Status set_mod_enabled(Core& core, std::string_view instance_id,
                       std::span<const std::string> file_names, bool enabled, bool shared_accepted,
                       const mods::SwitchFileOps& ops = mods::system_switch_ops());

}  // namespace varuno::app
