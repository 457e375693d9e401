#include "downloads/prefetch.hpp"

#include <future>

#include "base/runtime.hpp"
#include "downloads/checkpoints.hpp"

namespace varuno::downloads {

void PrefetchSlotGuard::release() {
    if (released_) return;
    released_ = true;
    auto lock = jobs_->lock_prefetch_slot();
    if (lock.slot() && lock.slot()->parent == parent_) lock.slot().reset();
}

std::unique_ptr<PrefetchSlotGuard> claim_prefetch_slot(const std::shared_ptr<JobManager>& jobs, std::string_view parent,
                                                       std::string_view owner, bool offer) {
    if (offer) {
        auto lock = jobs->lock_prefetch_slot();
        lock.slot() = PrefetchSlot{std::string(parent), std::string(owner), std::nullopt};
    }
    return std::make_unique<PrefetchSlotGuard>(jobs, std::string(parent));
}

Status start_prefetch_job(PrefetchSlotGuard& guard, const JobControl& parent_control, bool last_file,
                          const RunPrefetch& run) {
    auto& jobs = guard.jobs();
    std::optional<std::string> requested;
    {
        auto lock = jobs.lock_prefetch_slot();
        auto& slot = lock.slot();
        if (!slot || slot->parent != guard.parent() || (!last_file && !slot->requested)) return {};
        requested = slot->requested;
        slot.reset();
    }
    if (!requested) return {};
    VARUNO_CHECK(wait_if_paused(parent_control));
    VARUNO_TRY(child, jobs.create_job(std::string(key_prefix::prefetch) + *requested));
    auto outcome = run_task_body([&] { return run(*requested, child.id, child.control); });
    jobs.finish_job(child.id, outcome);
    return wait_if_paused(parent_control);
}

TaskOutcome run_prefetch(JobManager& jobs, std::function<TaskOutcome()> install, const std::string& child_id,
                         const JobControlPtr& child_control, const JobControl& parent_control) {
    // As a download turn does, the installation waits for the start-up removal of part files.
    while (!jobs.part_sweep()->ended()) {
        if (parent_control.cancelled.load() || child_control->cancelled.load()) {
            child_control->cancelled = true;
            return std::unexpected(TaskError(Failure(std::string(message::prefetch_cancelled))));
        }
        jobs.part_sweep()->wait_for(kPrefetchTick);
    }
    auto done = std::make_shared<std::promise<TaskOutcome>>();
    auto result = done->get_future();
    base::shared_runtime().spawn_blocking([install = std::move(install), done]() mutable {
        done->set_value(run_task_body(install));
    });
    while (result.wait_for(kPrefetchTick) != std::future_status::ready) {
        jobs.tick_job_rate(child_id);
        if (parent_control.cancelled.load() || child_control->cancelled.load()) {
            child_control->cancelled = true;
            // The installation stops at its next checkpoint; it uses what it was given until then.
            result.wait();
            return std::unexpected(TaskError(Failure(std::string(message::prefetch_cancelled))));
        }
    }
    auto outcome = result.get();
    if (!outcome) return outcome;
    jobs.set_job_running(child_id, phase::prefetched, message::prefetch_checked);
    return {};
}

}  // namespace varuno::downloads
