#pragma once
// The pack file of a catalog modpack release: a ".mrpack" on the catalog CDN, small enough to
// be checked in memory, with a well-formed SHA-512.

#include <cstdint>

#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"

namespace varuno::mods::packs {

inline constexpr std::uint64_t kMaxCatalogPackBytes = 16'777'216;  // 16 MiB

// Refers into `version`; pure.
Result<const catalog::File*> select_catalog_pack_file(const catalog::CatalogSite& site,
                                                      const catalog::Version& version);

}  // namespace varuno::mods::packs
