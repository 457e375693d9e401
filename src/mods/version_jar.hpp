#pragma once
// Which file of a catalog release the program installs as a mod. Pure: nothing is downloaded
// and no file is touched.

#include <cstdint>

#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"
#include "instances/instance_record.hpp"

namespace varuno::mods {

inline constexpr std::uint64_t kMaxModFileBytes = 268'435'456;  // 256 MiB

// The JAR of a release that would be installed into the instance: the release fits the
// instance, the file's name is a mod file name, it lies under the CDN's "/data/", its size is
// plausible and its checksums are well formed. Refers into `version`.
Result<const catalog::File*> select_version_jar(const catalog::CatalogSite& site,
                                                const catalog::Version& version,
                                                const instances::Instance& instance);

}  // namespace varuno::mods
