#pragma once
// One page of a catalog search: the search address for an instance's game version (and, for mods
// and modpacks, its loader), fetched as a Search and handed to the page whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"
#include "platform/url.hpp"

namespace varuno::catalog {

inline constexpr std::string_view kBadSearchTerms = "모드 검색 조건을 확인해 주세요.";
inline constexpr std::size_t kSearchQueryMaxChars = 120;  // Unicode scalar values
inline constexpr std::uint32_t kSearchOffsetMax = 5000;
inline constexpr std::uint32_t kSearchLimitMax = 100;

struct SearchTerms {
    std::string game_version;  // the instance's
    std::string loader;        // the instance's; asked for by mod and modpack searches only
    std::string query;
    std::string index;  // "relevance", "downloads", "updated", "newest", "follows"
    std::uint32_t offset = 0;
    std::string category;  // empty: none
    std::uint32_t limit = 0;
    std::string project_type;  // "mod", "modpack", "resourcepack", "shader"
};

// The address of the page; nothing is corrected, and nothing is sent.
Result<platform::ParsedUrl> search_modrinth(const CatalogSite& site, const SearchTerms& terms);

// The page for the front end: "hits", "total_hits", "offset", every hit key present.
std::string serialize_search_page(const Search& page);

}  // namespace varuno::catalog
