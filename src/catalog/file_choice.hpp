#pragma once
// Which catalog addresses the program fetches files and pictures from, and which file of a
// release it installs as a mod. Pure: nothing is downloaded and no file is touched.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"
#include "instances/instance_record.hpp"
#include "platform/url.hpp"

namespace varuno::catalog {

inline constexpr std::uint64_t kMaxModFileBytes = 268'435'456;  // 256 MiB
inline constexpr std::size_t kSha1HexDigits = 40;
inline constexpr std::size_t kSha512HexDigits = 128;
inline constexpr std::string_view kCdnDataPath = "/data/";

// A file address that the downloads may fetch (the allow-list's failure otherwise), read by the
// web's URL rules, for the callers' own tests of where on the CDN it lies.
Result<platform::ParsedUrl> check_catalog_download(std::string_view url);
bool is_cdn_host(const CatalogSite& site, const platform::ParsedUrl& url);
bool is_cdn_data(const CatalogSite& site,
                 const platform::ParsedUrl& url);  // the CDN host and a path under "/data/"

// The first file whose name ends with `suffix` (exact case) and that is marked primary, else the
// first whose name ends with it; none when no name does.
const File* first_file_ending(const std::vector<File>& files, std::string_view suffix);

// The JAR of a release that would be installed into the instance: the release fits the
// instance, the file's name is a mod file name, it lies under the CDN's "/data/", its size is
// plausible and its checksums are well formed. Refers into `version`.
Result<const File*> select_version_jar(const CatalogSite& site, const Version& version,
                                       const instances::Instance& instance);

// Whether a release of the project fits the instance's game version and loader: never fails.
bool version_fits_environment(const Version& version, std::string_view project_id,
                              const instances::Instance& instance);

// "release", "beta" or "alpha": the release types the program knows.
bool is_known_release_type(std::string_view version_type);

}  // namespace varuno::catalog
