#pragma once
// The commands that turn a request of the page into a reviewed mod plan: one release, updates,
// recommended projects, the cart and the performance mods; and the recommendations themselves.
// Each body takes the catalog reads it uses, so tests may answer from memory.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mods/catalog_reads.hpp"
#include "mods/mod_plan_records.hpp"
#include "mods/mod_requests.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

namespace sentence {
inline constexpr std::string_view release_mismatch =
    "선택한 모드 프로젝트·배포본·Minecraft 또는 로더 버전이 일치하지 않습니다.";
inline constexpr std::string_view update_info_changed =
    "업데이트 정보가 바뀌었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view update_candidate_changed =
    "업데이트 후보가 바뀌었습니다. 전체 확인을 다시 실행해 주세요.";
inline constexpr std::string_view mods_changed_in_review =
    "검토 도중 모드가 변경되었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view mods_changed_in_joint_plan =
    "공동 계획 생성 도중 모드가 변경되었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view recommended_count = "서로 다른 모드를 1~16개 선택해 주세요.";
inline constexpr std::string_view recommended_warning =
    "선택한 추천 모드와 필수 의존성을 추가합니다. 기존 모드·설정·월드는 유지하며 먼저 보호 백업을 "
    "만듭니다.";
inline constexpr std::string_view cart_release_unknown =
    "장바구니의 {} 배포본을 확인하지 못했습니다.";
inline constexpr std::string_view cart_mismatch =
    "장바구니의 프로젝트·게임 버전·로더가 일치하지 않습니다.";
inline constexpr std::string_view cart_changed =
    "장바구니 검토 중 환경이 바뀌었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view performance_changed =
    "성능 모드 확인 중 환경이 바뀌었습니다. 다시 확인해 주세요.";
}  // namespace sentence

Result<mods::ModPlan> plan_mods_body(Core& core, const mods::CatalogReads& reads,
                                     std::string_view instance_id, std::string_view project_id,
                                     const std::optional<std::string>& version_id);
Result<mods::ModPlan> plan_mod_update_body(Core& core, const mods::CatalogReads& reads,
                                           std::string_view instance_id, std::string_view file_name,
                                           std::string_view version_id);
Result<mods::ModPlan> plan_mod_updates_body(Core& core, const mods::CatalogReads& reads,
                                            std::string_view instance_id,
                                            std::span<const mods::UpdateChoice> choices);
Result<mods::ModPlan> plan_recommended_mods_body(Core& core, const mods::CatalogReads& reads,
                                                 std::string_view instance_id,
                                                 std::span<const std::string> projects);
Result<mods::ModPlan> plan_mod_cart_body(Core& core, const mods::CatalogReads& reads,
                                         std::string_view instance_id,
                                         std::span<const mods::CartEntry> entries);

// One card of the performance mods.
struct PerformanceCandidate {
    std::string title{};
    std::string reason{};
    std::optional<std::string> version{};
    std::string note{};
    std::optional<mods::ModPlan> plan{};

    static constexpr std::string_view record_name = "PerformanceCandidate";
    static constexpr auto fields() {
        return std::make_tuple(record::field("title", &PerformanceCandidate::title),
                               record::field("reason", &PerformanceCandidate::reason),
                               record::field("version", &PerformanceCandidate::version),
                               record::field("note", &PerformanceCandidate::note),
                               record::field("plan", &PerformanceCandidate::plan));
    }
};
Result<std::vector<PerformanceCandidate>> recommend_performance_mods_body(
    Core& core, const mods::CatalogReads& reads, std::string_view instance_id);

Result<mods::RecommendationResult> recommend_mods_body(Core& core, const mods::CatalogReads& reads,
                                                       std::string_view instance_id,
                                                       const mods::RecommendRequest& request);

// `plan_mods`, `plan_mod_update`, `plan_mod_updates`, `plan_recommended_mods`, `plan_mod_cart`,
// `choose_local_mods`, `recommend_performance_mods`, `recommend_mods`.
void register_mod_plan_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
