#pragma once
// The one planning road behind every catalog-based mod change: the instance's guards, the state
// the plan is made against, the plan itself, and its registration for review.

#include <span>
#include <string_view>

#include "base/result.hpp"
#include "catalog/catalog_records.hpp"
#include "mods/catalog_reads.hpp"
#include "mods/mod_plan_records.hpp"

namespace varuno::app {

class Core;

// The catalog reads through Core's client and limiter.
mods::CatalogReads core_catalog_reads(const Core& core);

// Plans the requested releases with their dependencies for the instance and registers the plan;
// the first refusal is the answer and nothing is stored. Blocking.
Result<mods::ModPlan> plan_mod_changes(Core& core, const mods::CatalogReads& reads,
                                       std::string_view instance_id,
                                       std::span<const catalog::Version> requested,
                                       mods::ModAction action);

// Takes a registered plan out of the store again when it was made against another revision
// than `revision`, answering `sentence`.
Result<mods::ModPlan> keep_if_revision(Core& core, mods::ModPlan plan, std::string_view revision,
                                       std::string_view sentence);

}  // namespace varuno::app
