#pragma once
// The (game version, loader) pairs for which a mod project published a stable release with an
// installable JAR; the common-version finder intersects them across mods on the page.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"
#include "instances/instance_record.hpp"

namespace varuno::combinations {

inline constexpr std::size_t kMaxReleasePairs = 2048;

struct ReleasePair {
    std::string game;
    std::string loader;

    auto operator<=>(const ReleasePair&) const = default;

    static constexpr std::string_view record_name = "ReleasePair";
    static constexpr auto fields() {
        return std::make_tuple(record::field("game", &ReleasePair::game),
                               record::field("loader", &ReleasePair::loader));
    }
};

// "1.20" or "1.20.1": two or three parts of one to three ASCII digits.
bool is_plain_release_version(std::string_view text);

// The distinct pairs of the project's stable releases, sorted by game then loader (byte order).
// `instance` is only a template: each release is checked against a copy set to its own first
// plain game version and first known loader. More than 2048 pairs fail the whole answer.
Result<std::vector<ReleasePair>> pair_releases_with_instance(
    const catalog::CatalogSite& site, std::string_view project_id,
    const std::vector<catalog::Version>& releases, const instances::Instance& instance);

}  // namespace varuno::combinations
