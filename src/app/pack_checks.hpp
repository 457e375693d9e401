#pragma once
// The re-checks a pack change makes before it acts: the instance's mods and settings files
// still as compared, and the link a repair was reviewed against still the instance's.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mods/packs/pack_compare.hpp"
#include "mods/packs/pack_link.hpp"

namespace varuno::app {

class Core;

// The stored instance's mods revision as it is now.
Result<std::string> current_revision(Core& core, std::string_view instance_id);

// The instance's mods folder (through its data environment), hashed. Blocking.
Result<std::vector<mods::packs::HashedMod>> hash_mods_of_instance(Core& core,
                                                                  std::string_view instance_id);

// The instance's mods and settings files are still as compared. Blocking; takes no lock.
Status verify_comparison_snapshot(Core& core, const mods::packs::PackComparison& comparison);

// The instance's record is still exactly `reviewed` (compared as written); none given, or a
// record gone or rewritten in any field, is refused.
Status verify_pack_link_unchanged(Core& core, std::string_view instance_id,
                                  const mods::packs::Link* reviewed);

}  // namespace varuno::app
