/*
 * Checks what the user asks for before it is acted on, and ranks catalog hits into mod
 * recommendations. The validators for update choices and cart entries refuse the whole list at the
 * first bad entry, and resolve_cart_link_version turns a version hint into exactly one release.
 * Recommendations take two steps: plan_recommend_categories validates the request and gives the
 * category list, and score_recommendations filters, scores and orders the hits. The second step
 * doesn't check the request again, so the first has to have accepted it.
 */
#include "mods/mod_requests.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "base/text.hpp"
#include "catalog/catalog_client.hpp"

namespace varuno::mods {

namespace {

constexpr std::array<std::string_view, 19> kModCategories = {
    "adventure",  "cursed",         "decoration",   "economy", "equipment",
    "food",       "game-mechanics", "library",      "magic",   "management",
    "minigame",   "mobs",           "optimization", "social",  "storage",
    "technology", "transportation", "utility",      "worldgen"};
constexpr std::array<std::string_view, 4> kLowPenalty = {"worldgen", "technology", "magic",
                                                         "decoration"};
constexpr std::array<std::string_view, 3> kHighBonus = {"worldgen", "technology", "adventure"};

constexpr std::string_view kReasonChosen = "선택한 분류 또는 성능 개선 분류";
constexpr std::string_view kReasonPurpose = "플레이 목적과 관련된 분류";
constexpr std::string_view kReasonOptimization = "성능 개선 분류를 우선 배치";
constexpr std::string_view kReasonContent = "콘텐츠 확장 분류를 함께 고려";
constexpr std::string_view kWarningMeasured =
    "카테고리와 인기도를 기준으로 제안합니다. 실제 FPS·메모리 사용량은 측정하지 않았습니다.";
constexpr std::string_view kWarningDependencies =
    "추천 개수에는 필수 의존성이 포함되지 않습니다. 설치 전 실제 호환 버전·필수 모드·알려진 "
    "충돌을 다시 확인합니다.";
constexpr std::string_view kWarningFew =
    "현재 조건에 맞는 추천이 요청 개수보다 적습니다. 카테고리나 버전을 바꿔볼 수 있습니다.";
// Weights of score_recommendations. A kept hit matches at least one category, so its score is at
// least 20, and the penalty can bring it down to 5 but not below zero.
constexpr int kCategoryScore = 20;
constexpr int kOptimizationBonus = 30;
constexpr int kLowPenaltyScore = 15;
constexpr int kHighBonusScore = 10;

// An empty list marks an unknown purpose; plan_recommend_categories relies on that to refuse it,
// so each known purpose must give at least one category.
std::vector<std::string> purpose_categories(std::string_view purpose) {
    if (purpose == "balanced") return {"optimization", "utility"};
    if (purpose == "adventure") return {"adventure", "worldgen", "mobs"};
    if (purpose == "building") return {"decoration", "utility"};
    if (purpose == "technology") return {"technology", "storage", "management"};
    return {};
}

template <class List>
bool any_in(const std::vector<std::string>& values, const List& list) {
    return std::ranges::any_of(values, [&](const std::string& value) {
        return std::ranges::find(list, value) != list.end();
    });
}

bool has(const std::vector<std::string>& values, std::string_view value) {
    return std::ranges::find(values, value) != values.end();
}

}  // namespace

Status validate_update_choices(std::span<const UpdateChoice> choices) {
    if (choices.empty() || choices.size() > kMaxUpdateChoices)
        return fail(std::string(message::update_choice_count));
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const UpdateChoice& choice = choices[i];
        // Looks only at the entries before this one, so the first has nothing to repeat. The
        // search is quadratic, which the size limit checked above keeps small.
        const bool repeated = std::ranges::any_of(choices.first(i), [&](const UpdateChoice& other) {
            return other.file_name == choice.file_name;
        });
        if (choice.file_name.empty() || choice.version_id.empty() || repeated)
            return fail(std::string(message::update_choice_invalid));
    }
    return {};
}

Status validate_cart_entries(std::span<const CartEntry> entries) {
    if (entries.empty() || entries.size() > kMaxCartEntries)
        return fail(std::string(message::cart_size));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CartEntry& entry = entries[i];
        VARUNO_CHECK(catalog::validate_modrinth_id(entry.project_id));
        if (std::ranges::any_of(entries.first(i), [&](const CartEntry& other) {
                return other.project_id == entry.project_id;
            }))
            return fail(std::string(message::cart_duplicate));
        // A missing hint is accepted, but a present one can't be empty. The length limit counts
        // bytes, not characters.
        if (entry.version_hint &&
            (entry.version_hint->empty() || entry.version_hint->size() > kMaxVersionHintBytes ||
             base::has_control_character(*entry.version_hint)))
            return fail(std::string(message::cart_hint_invalid));
    }
    return {};
}

Result<catalog::Version> resolve_cart_link_version(std::span<const catalog::Version> versions,
                                                   std::string_view hint) {
    const catalog::Version* found = nullptr;
    std::size_t matches = 0;
    for (const catalog::Version& version : versions) {
        // A release that matches by both id and number counts once. Two releases numbered "1.2.0"
        // make the hint "1.2.0" ambiguous, as does a hint that is one release's id and another's
        // number; neither is picked by order.
        if (version.id != hint && version.version_number != hint) continue;
        if (!found) found = &version;
        ++matches;
    }
    if (matches == 0) return fail(std::string(message::cart_link_no_match));
    if (matches > 1) return fail(std::string(message::cart_link_ambiguous));
    return *found;
}

Result<std::vector<std::string>> plan_recommend_categories(const RecommendRequest& request) {
    std::vector<std::string> list = purpose_categories(request.purpose);
    // The purpose must be a known one even when the request's own categories replace its list
    // below.
    if (list.empty()) return fail(std::string(message::recommend_purpose));
    const bool level = request.performance == "low" || request.performance == "standard" ||
                       request.performance == "high";
    const bool known = std::ranges::all_of(request.categories, [](const std::string& category) {
        return std::ranges::find(kModCategories, category) != kModCategories.end();
    });
    if (!level || request.count < 1 || request.count > kMaxRecommendations ||
        request.categories.size() > kMaxRecommendCategories || !known)
        return fail(std::string(message::recommend_options));
    if (!request.categories.empty()) list = request.categories;
    // Runs after the replacement above, so the low level searches for optimization whatever the
    // user chose. The sort then brings equal names together, as std::unique drops only neighbours:
    // {"magic", "magic"} at the low level becomes {"magic", "optimization"}.
    if (request.performance == "low" && !has(list, "optimization"))
        list.emplace_back("optimization");
    std::ranges::sort(list);
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

RecommendationResult score_recommendations(const catalog::CatalogSite& site,
                                           const RecommendRequest& request,
                                           std::span<const std::string> searched,
                                           std::span<const catalog::Hit> hits,
                                           const std::set<std::string>& installed_projects) {
    // A hit with its score and the reasons shown for it. The score only serves the ordering and
    // isn't part of the result.
    struct Candidate {
        catalog::Hit hit;
        int score = 0;
        std::vector<std::string> reasons;
    };
    std::vector<Candidate> kept;
    std::set<std::string> seen;
    for (const catalog::Hit& hit : hits) {
        if (installed_projects.contains(hit.project_id) || hit.client_side == "unsupported" ||
            !catalog::validate_modrinth_id(hit.project_id))
            continue;
        // Reads the request's categories rather than `searched`: a library is offered only when
        // the user asked for libraries, even if it also carries a searched category.
        if (has(hit.categories, "library") && !has(request.categories, "library")) continue;
        const auto k = std::ranges::count_if(hit.categories, [&](const std::string& category) {
            return std::ranges::find(searched, category) != searched.end();
        });
        if (k == 0) continue;
        // With "magic" and "optimization" searched at the low level, a hit that carries both
        // scores 2 * 20 + 30 - 15 = 55. The bonus and the penalty each apply once, however many
        // categories match their list.
        Candidate candidate{hit, kCategoryScore * static_cast<int>(k), {}};
        candidate.reasons.emplace_back(request.categories.empty() ? kReasonPurpose : kReasonChosen);
        if (request.performance == "low") {
            if (has(hit.categories, "optimization")) {
                candidate.score += kOptimizationBonus;
                candidate.reasons.emplace_back(kReasonOptimization);
            }
            if (any_in(hit.categories, kLowPenalty)) candidate.score -= kLowPenaltyScore;
        }
        if (request.performance == "high" && any_in(hit.categories, kHighBonus)) {
            candidate.score += kHighBonusScore;
            candidate.reasons.emplace_back(kReasonContent);
        }
        if (candidate.hit.icon_url)
            candidate.hit.icon_url = catalog::is_catalog_cdn_url(site, *candidate.hit.icon_url);
        // The same project may appear in several hits; the first one kept wins and later ones are
        // dropped.
        if (seen.insert(hit.project_id).second) kept.push_back(std::move(candidate));
    }
    // Swapping a and b for score and downloads sorts those two downwards, while project_id stays
    // ascending. Of two hits scoring 40, the one with 900 downloads precedes the one with 300.
    // Project ids are unique in `kept`, so no two candidates tie and the order doesn't depend on
    // the order of the hits.
    std::ranges::sort(kept, [](const Candidate& a, const Candidate& b) {
        return std::tie(b.score, b.hit.downloads, a.hit.project_id) <
               std::tie(a.score, a.hit.downloads, b.hit.project_id);
    });
    RecommendationResult out;
    out.warnings = {std::string(kWarningMeasured), std::string(kWarningDependencies)};
    // Too few candidates, or none, is still a success: the result carries what there is and this
    // extra warning.
    if (kept.size() < request.count) out.warnings.emplace_back(kWarningFew);
    for (std::size_t i = 0; i < kept.size() && i < request.count; ++i)
        out.items.push_back({std::move(kept[i].hit), std::move(kept[i].reasons)});
    return out;
}

}  // namespace varuno::mods
