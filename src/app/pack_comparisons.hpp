#pragma once
// Comparing a pack source with an instance's mods under the change lock, and the store of
// comparisons.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mods/packs/pack_compare.hpp"

namespace varuno::app {

class Core;

// The body of `compare_pack`: holds the change lock throughout and stores the comparison.
// Blocking.
Result<mods::packs::PackComparison> compare_pack_with_instance(
    Core& core, std::string_view instance_id, std::string_view source_id,
    const std::vector<std::string>& optional);

// A stored comparison that may still be acted on: the instance's, of a matching environment,
// fresh, with nothing to review by hand, its source and its snapshot unchanged. Blocking.
Result<mods::packs::PackComparison> load_comparison(Core& core, std::string_view instance_id,
                                                    std::string_view comparison_id);

}  // namespace varuno::app
