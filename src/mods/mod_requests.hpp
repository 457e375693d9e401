#pragma once
// The structured requests of the mod commands (update choices, cart entries, a recommendation
// request) and the checks each passes before anything is planned or searched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"

namespace varuno::mods {

inline constexpr std::size_t kMaxUpdateChoices = 64;
inline constexpr std::size_t kMaxCartEntries = 16;
inline constexpr std::size_t kMaxVersionHintBytes = 128;
inline constexpr std::size_t kMaxRecommendedProjects = 16;
inline constexpr std::uint64_t kMaxRecommendations = 16;
inline constexpr std::size_t kMaxRecommendCategories = 3;

namespace message {
inline constexpr std::string_view update_choice_count =
    "함께 검토할 업데이트는 1~64개를 선택해 주세요.";
inline constexpr std::string_view update_choice_invalid = "중복되거나 누락된 업데이트 선택입니다.";
inline constexpr std::string_view cart_size = "한 번에 모드 1~16개를 담아 주세요.";
inline constexpr std::string_view cart_duplicate =
    "같은 프로젝트가 두 번 담겼습니다. 사용할 버전 하나만 남겨 주세요.";
inline constexpr std::string_view cart_hint_invalid = "링크의 배포 버전이 올바르지 않습니다.";
inline constexpr std::string_view cart_link_no_match =
    "링크에 지정된 버전은 이 환경과 맞지 않습니다.";
inline constexpr std::string_view cart_link_ambiguous =
    "같은 버전의 배포본이 여러 개입니다. 정확한 배포 ID 링크를 사용해 주세요.";
inline constexpr std::string_view recommend_purpose = "플레이 목적을 선택해 주세요.";
inline constexpr std::string_view recommend_options =
    "성능 수준·추천 개수(1~16)·카테고리(최대 3개)를 확인해 주세요.";
}  // namespace message

struct UpdateChoice {
    std::string file_name;
    std::string version_id;

    static constexpr std::string_view record_name = "UpdateChoice";
    static constexpr auto fields() {
        return std::make_tuple(record::field("file_name", &UpdateChoice::file_name),
                               record::field("version_id", &UpdateChoice::version_id));
    }
};

struct CartEntry {
    std::string project_id;
    std::optional<std::string> version_hint;  // a release id or number from a catalog link

    static constexpr std::string_view record_name = "CartEntry";
    static constexpr auto fields() {
        return std::make_tuple(record::field("project_id", &CartEntry::project_id),
                               record::field("version_hint", &CartEntry::version_hint));
    }
};

struct RecommendRequest {
    std::string purpose;
    std::string performance;
    std::uint64_t count = 0;
    std::vector<std::string> categories;

    static constexpr std::string_view record_name = "RecommendRequest";
    static constexpr auto fields() {
        return std::make_tuple(record::field("purpose", &RecommendRequest::purpose),
                               record::field("performance", &RecommendRequest::performance),
                               record::field("count", &RecommendRequest::count),
                               record::field("categories", &RecommendRequest::categories));
    }
};

struct RecommendationHit {
    catalog::Hit hit;
    std::vector<std::string> reasons;

    static constexpr std::string_view record_name = "RecommendationHit";
    static constexpr auto fields() {
        return std::make_tuple(record::field("hit", &RecommendationHit::hit),
                               record::field("reasons", &RecommendationHit::reasons));
    }
};

struct RecommendationResult {
    std::vector<RecommendationHit> items;
    std::vector<std::string> warnings;

    static constexpr std::string_view record_name = "RecommendationResult";
    static constexpr auto fields() {
        return std::make_tuple(record::field("items", &RecommendationResult::items),
                               record::field("warnings", &RecommendationResult::warnings));
    }
};

Status validate_update_choices(std::span<const UpdateChoice> choices);
Status validate_cart_entries(std::span<const CartEntry> entries);
// The one release of the list whose id or number is the hint.
Result<catalog::Version> resolve_cart_link_version(std::span<const catalog::Version> versions,
                                                   std::string_view hint);

// The categories to search, sorted and without repeats (one to four).
Result<std::vector<std::string>> plan_recommend_categories(const RecommendRequest& request);
// The hits not installed and fitting the request, scored, best first, at most `count`.
RecommendationResult score_recommendations(const catalog::CatalogSite& site,
                                           const RecommendRequest& request,
                                           std::span<const std::string> searched,
                                           std::span<const catalog::Hit> hits,
                                           const std::set<std::string>& installed_projects);

}  // namespace varuno::mods
