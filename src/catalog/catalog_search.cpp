#include "catalog/catalog_search.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "base/record.hpp"
#include "base/text.hpp"

namespace varuno::catalog {

namespace {

constexpr std::array<std::string_view, 5> kIndexes = {"relevance", "downloads", "updated", "newest",
                                                      "follows"};
constexpr std::array<std::string_view, 4> kProjectTypes = {"mod", "modpack", "resourcepack",
                                                           "shader"};
constexpr std::array<std::string_view, 5> kShaderCategories = {"realistic", "vanilla-like", "low",
                                                               "potato", "cartoon"};
constexpr std::array<std::string_view, 6> kResourceCategories = {
    "16x", "32x", "64x", "vanilla-like", "realistic", "simplistic"};
constexpr std::array<std::string_view, 19> kModCategories = {
    "adventure",  "cursed",         "decoration",   "economy", "equipment",
    "food",       "game-mechanics", "library",      "magic",   "management",
    "minigame",   "mobs",           "optimization", "social",  "storage",
    "technology", "transportation", "utility",      "worldgen"};

bool listed(std::span<const std::string_view> words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::span<const std::string_view> categories_of(std::string_view project_type) {
    if (project_type == "shader") return kShaderCategories;
    if (project_type == "resourcepack") return kResourceCategories;
    return kModCategories;
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += base::utf8_step(text, i).length) ++count;
    return count;
}

}  // namespace

Result<platform::ParsedUrl> search_modrinth(const CatalogSite& site, const SearchTerms& terms) {
    if (scalar_count(terms.query) > kSearchQueryMaxChars || !listed(kIndexes, terms.index) ||
        terms.offset > kSearchOffsetMax || terms.limit < 1 || terms.limit > kSearchLimitMax ||
        !listed(kProjectTypes, terms.project_type) ||
        (!terms.category.empty() && !listed(categories_of(terms.project_type), terms.category)))
        return fail(std::string(kBadSearchTerms));
    VARUNO_TRY(base, platform::parse_url(fmt::format("https://{}/v2/search", site.api_host)));

    std::vector<std::vector<std::string>> facets = {{"project_type:" + terms.project_type},
                                                    {"versions:" + terms.game_version}};
    if (terms.project_type == "mod" || terms.project_type == "modpack")
        facets.push_back({"categories:" + terms.loader});
    if (!terms.category.empty()) facets.push_back({"categories:" + terms.category});
    const std::string offset = std::to_string(terms.offset), limit = std::to_string(terms.limit);
    const std::string facet_text = record::write(facets);
    return platform::parse_url(base.text + "?" +
                               platform::form_urlencode({{"query", terms.query},
                                                         {"index", terms.index},
                                                         {"offset", offset},
                                                         {"limit", limit},
                                                         {"facets", facet_text}}));
}

std::string serialize_search_page(const Search& page) {
    return record::write(page);
}

}  // namespace varuno::catalog
