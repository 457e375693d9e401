#pragma once
// The store of reviewed mod plans: every planning command ends by registering its plan here, and
// the apply and the deferred update take a copy by id.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "mods/mod_plan_records.hpp"

namespace varuno::app {

class Core;

// At most this many plans are held; registering one more empties the store first.
inline constexpr std::size_t kModPlanCapacity = 10;

// Re-checks a finished plan against the instance under the change lock (recovery and protection
// guards, the environment for changes that replace or pack-level changes, the mods revision)
// and stores a copy under its id. A refusal leaves the store as it was.
Result<mods::ModPlan> inspect_mods_for_change(Core& core, mods::ModPlan plan);

// A copy of the stored plan, age not checked.
std::optional<mods::ModPlan> find_mod_plan(const Core& core, std::string_view plan_id);
void forget_mod_plan(Core& core, std::string_view plan_id);

}  // namespace varuno::app
