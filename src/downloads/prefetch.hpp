#pragma once
// The prefetch slot of a running mod download and the child job that fetches another instance's
// official game files between two of its files. The user's choice of the instance and the
// installation itself come from the command layer.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"

namespace varuno::downloads {

inline constexpr std::chrono::milliseconds kPrefetchTick{200};

namespace message {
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
