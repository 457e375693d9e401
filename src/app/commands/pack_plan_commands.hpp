#pragma once
// Import and sync plans of a pack: every selected pack file resolved to the catalog's very
// release of it, planned with its dependencies, and kept for review with the pack's settings
// changes and the link it would be tracked by.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "catalog/catalog_records.hpp"
#include "mods/mod_plan_records.hpp"
#include "mods/packs/pack_compare.hpp"
#include "mods/packs/pack_source.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

struct ResolvedPack {
    mods::packs::PackSource source;          // a copy of the stored one
    std::vector<catalog::Version> releases;  // one per selected pack file, in index order
};

// The stored source, fresh and unchanged, fitting the instance, with each selected file's
// catalog release checked against the pack's entry. Blocking (the file is read again, and each
// lookup waits its pause).
Result<ResolvedPack> plan_pack_source(Core& core, std::string_view instance_id,
                                      std::string_view source_id,
                                      const std::vector<std::string>& optional);

// `plan_pack_import`: the plan registered for review.
Result<mods::ModPlan> plan_pack_import(Core& core, std::string_view instance_id,
                                       std::string_view source_id,
                                       const std::vector<std::string>& optional);

// `plan_pack_sync`: the comparison loaded before and again after the catalog lookups.
Result<mods::ModPlan> plan_pack_sync(Core& core, std::string_view instance_id,
                                     std::string_view comparison_id);

// Finishes a sync plan from the comparison loaded the second time and registers it; a plan that
// would change nothing is taken out of the store and refused.
Result<mods::ModPlan> plan_pack_sync_body(Core& core, const mods::packs::PackSource& source,
                                          const mods::packs::PackComparison& comparison,
                                          mods::ModPlan plan);

// Attaches `plan_pack_import` and `plan_pack_sync`.
void register_pack_plan_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
