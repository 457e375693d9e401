#pragma once
// Which catalog addresses the program fetches files and pictures from, and which releases fit an
// instance. Pure: nothing is downloaded and no file is touched.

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

// Whether a release of the project fits the instance's game version and loader: never fails.
bool version_fits_environment(const Version& version, std::string_view project_id,
                              const instances::Instance& instance);

// "release", "beta" or "alpha": the release types the program knows.
bool is_known_release_type(std::string_view version_type);

}  // namespace varuno::catalog
