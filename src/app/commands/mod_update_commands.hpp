#pragma once
// Update checks of an instance's mods and its update policy.

#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mods/update_check_records.hpp"
#include "mods/update_policy.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// Runs on the window's thread: the change lock is tried, never waited for.
Result<mods::ModUpdatePolicy> save_mod_update_policy_body(Core& core, std::string_view instance_id,
                                                          const mods::PolicyChange& change);

// `check_mod_update`, `check_mod_updates`, `mod_update_policy`, `save_mod_update_policy`.
void register_mod_update_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
