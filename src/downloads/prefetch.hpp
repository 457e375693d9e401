#pragma once
// Fetching another instance's official game files between two files of a running mod download.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"

namespace varuno::app {
class Core;
class Dispatcher;
}  // namespace varuno::app

namespace varuno::downloads {

inline constexpr std::chrono::milliseconds kPrefetchTick{200};

namespace message {
inline constexpr std::string_view prefetch_closed = "모드 다운로드가 끝났거나 우선 받기를 이미 시작했습니다.";
inline constexpr std::string_view prefetch_other_only = "다른 인스턴스의 공식 게임 파일만 먼저 받을 수 있습니다.";
inline constexpr std::string_view prefetch_active_work = "활성 게임이나 서버가 있어 미리 받기를 중단했습니다.";
inline constexpr std::string_view prefetch_cancelled = "게임 파일 미리 받기를 취소했습니다.";
inline constexpr std::string_view prefetch_checked = "공식 게임 파일 확인 완료";
}  // namespace message

// What the parent keeps while it fetches its files; releasing it closes the parent's slot.
class PrefetchSlotGuard {
public:
    PrefetchSlotGuard(std::shared_ptr<app::Core> core, std::string parent)
        : core_(std::move(core)), parent_(std::move(parent)) {}
    ~PrefetchSlotGuard() { release(); }
    PrefetchSlotGuard(const PrefetchSlotGuard&) = delete;
    PrefetchSlotGuard& operator=(const PrefetchSlotGuard&) = delete;

    void release();
    const std::string& parent() const { return parent_; }
    app::Core& core() const { return *core_; }

private:
    std::shared_ptr<app::Core> core_;
    std::string parent_;
    bool released_ = false;
};

Status prefetch_game_body(app::Core& core, std::string_view parent, const std::optional<std::string>& instance_id);
std::unique_ptr<PrefetchSlotGuard> claim_prefetch_slot(const std::shared_ptr<app::Core>& core, std::string_view parent,
                                                       std::string_view owner, bool offer);
// Called by the parent after each of its files; runs a chosen prefetch to its end.
Status start_prefetch_job(PrefetchSlotGuard& guard, const JobControl& parent_control, bool last_file);
inline void clear_prefetch_slot(PrefetchSlotGuard& guard) { guard.release(); }
TaskOutcome run_prefetch(app::Core& core, const std::string& instance_id, const std::string& child_id,
                         const JobControlPtr& child_control, const JobControl& parent_control);

void register_prefetch_commands(app::Dispatcher& dispatcher);

}  // namespace varuno::downloads
