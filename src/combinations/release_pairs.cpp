#include "combinations/release_pairs.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "mods/version_jar.hpp"

namespace varuno::combinations {

namespace {

constexpr std::string_view kTooManyPairs = "배포 환경이 너무 많아 비교할 수 없습니다.";
constexpr std::array<std::string_view, 3> kPairedLoaders = {"fabric", "forge", "neoforge"};
constexpr std::size_t kMaxVersionPartDigits = 3;

bool lists(const std::vector<std::string>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

bool is_plain_release_version(std::string_view text) {
    const std::vector<std::string_view> parts = base::split_at(text, '.');
    if (parts.size() != 2 && parts.size() != 3) return false;
    return std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
        return !part.empty() && part.size() <= kMaxVersionPartDigits &&
               std::all_of(part.begin(), part.end(), base::is_ascii_digit);
    });
}

Result<std::vector<ReleasePair>> pair_releases_with_instance(
    const catalog::CatalogSite& site, std::string_view project_id,
    const std::vector<catalog::Version>& releases, const instances::Instance& instance) {
    std::set<ReleasePair> pairs;
    instances::Instance scratch = instance;
    for (const catalog::Version& release : releases) {
        if (release.project_id != project_id || release.version_type != "release" ||
            !catalog::validate_modrinth_id(release.id))
            continue;
        auto game = std::find_if(release.game_versions.begin(), release.game_versions.end(),
                                 [](const std::string& v) { return is_plain_release_version(v); });
        auto loader = std::find_if(kPairedLoaders.begin(), kPairedLoaders.end(),
                                   [&](std::string_view l) { return lists(release.loaders, l); });
        if (game == release.game_versions.end() || loader == kPairedLoaders.end()) continue;
        scratch.version = *game;
        scratch.loader = std::string(*loader);
        if (!mods::select_version_jar(site, release, scratch)) continue;
        for (std::string_view paired : kPairedLoaders) {
            if (!lists(release.loaders, paired)) continue;
            for (const std::string& version : release.game_versions) {
                if (!is_plain_release_version(version)) continue;
                pairs.insert(ReleasePair{version, std::string(paired)});
                if (pairs.size() > kMaxReleasePairs) return fail(std::string(kTooManyPairs));
            }
        }
    }
    return std::vector<ReleasePair>(pairs.begin(), pairs.end());
}

}  // namespace varuno::combinations
