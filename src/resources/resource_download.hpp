#pragma once
// Resource-pack and shader-pack files: the name rule of a resource folder, and which file of a
// catalog release would be downloaded. Pure.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"

namespace varuno::resources {

inline constexpr std::size_t kMaxResourceFileNameBytes = 180;
inline constexpr std::uint64_t kMaxResourceFileBytes = 268'435'456;  // 256 MiB

// A plain ZIP name, optionally disabled by a ".disabled" suffix, that is not a device name of
// any system.
Status resource_file_name(std::string_view name);

// The file of a catalog release to download: the primary file, else the first; a ZIP name of an
// enabled pack, a plausible size, on the catalog CDN. Refers into `files`.
Result<const catalog::File*> check_resource_download(const catalog::CatalogSite& site,
                                                     const std::vector<catalog::File>& files);

// Whether a catalog release belongs to the project, lists the game version, has a well-formed id
// and a known release type. The loader is not asked.
bool resource_version_matches(const catalog::Version& version, std::string_view project_id,
                              std::string_view game_version);

}  // namespace varuno::resources
