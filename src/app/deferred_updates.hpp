#pragma once
// Mod updates reserved while the instance's game runs and applied by the launcher itself once
// every awaited run has ended normally, through the same job as a direct install.

#include <chrono>
#include <memory>
#include <string_view>

#include "base/result.hpp"

namespace varuno::app {

class Core;

// A reservation is applied only this long after it was made.
inline constexpr std::chrono::seconds kReservationLifetime{86'400};
// How often a released reservation tries again while the launcher is busy.
inline constexpr std::chrono::milliseconds kReservationRetry{500};

namespace sentence {
inline constexpr std::string_view defer_not_accepted = "보호 백업 및 변경 내용을 확인해 주세요.";
inline constexpr std::string_view no_reviewed_plan =
    "검토한 계획이 없습니다. 업데이트를 다시 확인해 주세요.";
inline constexpr std::string_view only_isolated_updates =
    "분리 환경의 공식 모드 업데이트만 예약할 수 있습니다.";
inline constexpr std::string_view review_expired =
    "검토 시간이 지났습니다. 업데이트를 다시 확인해 주세요.";
inline constexpr std::string_view review_changed =
    "검토 중 모드 또는 설정이 바뀌었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view game_already_ended =
    "게임이 이미 종료되었습니다. 다시 확인한 뒤 직접 적용해 주세요.";
inline constexpr std::string_view reservation_exists = "기존 예약을 취소한 뒤 다시 시도해 주세요.";
inline constexpr std::string_view reservation_gone =
    "이미 시작했거나 끝난 예약입니다. 다운로드에서 확인해 주세요.";
inline constexpr std::string_view reservation_expired =
    "예약 유효 시간이 지났거나 게임을 다시 실행해 적용하지 않았습니다.";
inline constexpr std::string_view reservation_not_applied = "예약을 적용하지 않았습니다. ";
}  // namespace sentence

// Reserves the reviewed update `plan_id` until the instance's running games have ended.
Status defer_mod_update_body(Core& core, std::string_view plan_id, bool accepted);
// On the main thread: the change lock is tried, never waited for.
Status cancel_deferred_update_body(Core& core, std::string_view plan_id);
// One try of a released reservation: true when nothing is left to try.
bool apply_reserved_update(const std::shared_ptr<Core>& core, std::string_view instance_id,
                           std::string_view plan_id);

}  // namespace varuno::app
