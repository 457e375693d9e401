#pragma once
// The resource-pack and shader-pack commands: the inventory, catalog and local install plans, the
// install job, switching, the archive, and the pack order in options.txt.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "resources/pack_order.hpp"
#include "resources/resource_archive.hpp"
#include "resources/resource_item.hpp"
#include "resources/resource_planning.hpp"

namespace varuno::app {

class Core;
class AppHandle;
class Dispatcher;

namespace sentence {
inline constexpr std::string_view confirm_resource_install = "파일과 적용 범위를 확인해 주세요.";
inline constexpr std::string_view no_review = "확인 정보가 없습니다.";
inline constexpr std::string_view review_expired = "확인 정보가 만료되었습니다.";
inline constexpr std::string_view settings_changed = "설정이 변경되었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view preparing_resource = "리소스 파일 준비·검증 중";
inline constexpr std::string_view resource_task_broke =
    "모드 작업 중 예기치 않은 오류가 발생했습니다. 런처는 계속 사용할 수 있습니다. 원본을 확인한 "
    "뒤 "
    "다시 시도해 주세요.";
inline constexpr std::string_view picked_path_unusable = "선택 경로를 확인하지 못했습니다.";
}  // namespace sentence

inline constexpr std::string_view kResourceJobPrefix = "resources:";
// Named just before an add job's end is published.
inline constexpr std::string_view kResourceJobEndStep = "resource-job-end";
inline constexpr std::string_view kResourceFilterName = "ZIP resource";

// Each holds the change lock (tried, never waited for) from its first check to its answer.
Result<std::string> install_planned_resource(const std::shared_ptr<Core>& core,
                                             std::string_view plan_id, bool accepted);
Status toggle_resource_body(Core& core, std::string_view id, std::string_view kind,
                            std::string_view name);
Status archive_resource_body(Core& core, std::string_view id, std::string_view kind,
                             std::string_view name, bool accepted);
Status restore_resource_body(Core& core, std::string_view id, std::string_view kind,
                             std::string_view key, bool accepted);
Result<resources::ResourceOrder> read_pack_order(Core& core, std::string_view id);
Status apply_pack_order_body(Core& core, std::string_view id, std::string_view revision,
                             const std::vector<std::string>& order, bool confirmed);

// No lock: the listing may show a switch half way.
Result<std::vector<resources::Archived>> resource_archives_body(Core& core, std::string_view id,
                                                                std::string_view kind);
Result<resources::ResourceItem> plan_resource_body(Core& core,
                                                   const resources::CatalogPlanRequest& request);
// The dialog's pick made into a local plan; none when the dialog was closed without one.
Result<std::optional<resources::ResourceItem>> choose_resource_body(Core& core, AppHandle& app,
                                                                    std::string_view id,
                                                                    std::string_view kind);

void register_resource_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
