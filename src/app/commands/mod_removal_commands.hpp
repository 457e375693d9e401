#pragma once
// Removal plans and the orphan cleanup of installed mods. Nothing on disk changes here: a plan
// is registered in the plan store and applied only once the user accepts it.

#include <string_view>

#include "base/result.hpp"
#include "mods/mod_plan_records.hpp"
#include "mods/mod_removal.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// Blocking (hashing, catalog lookups one at a time); no lock is held while they run: the mods
// revision taken first is compared again at registration.
Result<mods::ModPlan> plan_mod_removal(Core& core, std::string_view instance_id,
                                       std::string_view file_name);
Result<mods::OrphanList> list_mod_orphans(Core& core, std::string_view instance_id);
Result<mods::ModPlan> plan_orphan_removal(Core& core, std::string_view instance_id,
                                          std::string_view file_name, std::string_view revision);

// `plan_mod_remove`, `mod_orphans`, `plan_orphan_removal`.
void register_mod_removal_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
