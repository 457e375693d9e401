#pragma once
// Fetching another instance's official game files between two files of a running mod download.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"
#include "storage/database.hpp"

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
    PrefetchSlotGuard(std::shared_ptr<JobManager> jobs, std::string parent)
        : jobs_(std::move(jobs)), parent_(std::move(parent)) {}
    ~PrefetchSlotGuard() { release(); }
    PrefetchSlotGuard(const PrefetchSlotGuard&) = delete;
    PrefetchSlotGuard& operator=(const PrefetchSlotGuard&) = delete;

    void release();
    const std::string& parent() const { return parent_; }
    JobManager& jobs() const { return *jobs_; }

private:
    std::shared_ptr<JobManager> jobs_;
    std::string parent_;
    bool released_ = false;
};

// The user's choice for the parent's open slot: an instance whose files come next, or none to
// withdraw an earlier choice. The caller holds the change lock.
Status choose_prefetch(JobManager& jobs, const storage::StoragePaths& paths, std::string_view parent,
                       const std::optional<std::string>& instance_id);
std::unique_ptr<PrefetchSlotGuard> claim_prefetch_slot(const std::shared_ptr<JobManager>& jobs, std::string_view parent,
                                                       std::string_view owner, bool offer);

// Runs the prefetch of a chosen instance as the child job `child_id`.
using RunPrefetch =
    std::function<TaskOutcome(const std::string& instance_id, const std::string& child_id, const JobControlPtr& child)>;

// Called by the parent after each of its files; runs a chosen prefetch to its end.
Status start_prefetch_job(PrefetchSlotGuard& guard, const JobControl& parent_control, bool last_file,
                          const RunPrefetch& run);
inline void clear_prefetch_slot(PrefetchSlotGuard& guard) { guard.release(); }

// Runs `install` (the child's download-only installation) on the blocking pool beside a loop
// that ticks the child's rate and watches both cancel flags; a cancel abandons the installation.
TaskOutcome run_prefetch(JobManager& jobs, std::function<TaskOutcome()> install, const std::string& child_id,
                         const JobControlPtr& child_control, const JobControl& parent_control);

}  // namespace varuno::downloads
