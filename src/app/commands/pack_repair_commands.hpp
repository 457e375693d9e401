#pragma once
// Repairing a tracked pack's mod files: the inspection against the link, the plan that fetches
// chosen missing or damaged files again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "mods/mod_plan_records.hpp"
#include "mods/packs/pack_compare.hpp"
#include "mods/packs/pack_link.hpp"
#include "mods/packs/pack_repair.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// What one inspection saw; never written.
struct RepairContext {
    mods::packs::Link link;
    instances::Instance instance;
    std::string revision;  // the mods revision when the inspection began
    std::vector<mods::packs::RepairFile> files;
    std::vector<mods::packs::HashedMod> mods;
};

// The guards, the link, an instance that may change and still fits the link, and every linked
// file's state, refused when the mods change meanwhile. Blocking.
Result<RepairContext> check_repair_preconditions(Core& core, std::string_view instance_id);

// `inspect_pack_repair`. Blocking.
Result<std::vector<mods::packs::RepairFile>> inspect_repair(Core& core,
                                                            std::string_view instance_id);

// `plan_pack_repair`: the plan registered for review. Blocking (the catalog lookups wait their
// pauses).
Result<mods::ModPlan> plan_repair(Core& core, std::string_view instance_id,
                                  const std::vector<mods::packs::RepairChoice>& selected);

// Attaches `inspect_pack_repair` and `plan_pack_repair`.
void register_pack_repair_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
