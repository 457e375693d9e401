#pragma once
// The modpack catalog for one instance: its search, a modpack's releases, and one release taken
// as a pack source.

#include <string_view>

#include "base/result.hpp"
#include "mods/packs/pack_source.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// Checks the release against the instance, downloads and checks its pack file, keeps it under
// "pack-catalog" and stores it as a source that names the release. Blocking.
Result<mods::packs::PackSource> inspect_catalog_pack(Core& core, std::string_view instance_id,
                                                     std::string_view project_id,
                                                     std::string_view version_id);

// Attaches `search_pack_catalog`, `pack_catalog_releases` and `inspect_catalog_pack`.
void register_pack_catalog_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
