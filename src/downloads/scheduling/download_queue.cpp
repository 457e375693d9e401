// The download queue, the stored speed limit and the user's job control, as parts of the job
// manager.

#include <algorithm>
#include <string>

#include "downloads/job_manager.hpp"
#include "downloads/scheduling/checkpoints.hpp"
#include "storage/store.hpp"

namespace varuno::downloads {

namespace {

bool can_take_turn(const JobControl& control) {
    return !control.paused.load() && !control.cancelled.load();
}

}  // namespace

Result<CreatedJob> JobManager::enqueue_download_job(std::string_view key) {
    VARUNO_TRY(created, create_job(key));
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(created.id);
    return created;
}

std::optional<base::Permit> JobManager::take_download_turn(std::string_view id,
                                                          base::PermitLock& data_work_lock) {
    std::lock_guard queue(queue_mutex_);
    std::lock_guard controls(controls_mutex_);
    // Paused and cancelled jobs, and ids whose task already ended, do not hold up the line.
    const auto next = std::find_if(queue_.begin(), queue_.end(), [&](const std::string& queued) {
        const auto control = controls_.find(queued);
        return control != controls_.end() && can_take_turn(*control->second);
    });
    if (next == queue_.end() || *next != id) return std::nullopt;
    auto permit = data_work_lock.try_acquire();
    if (permit) queue_.erase(next);
    return permit;
}

Result<base::Permit> JobManager::wait_for_download_turn(std::string_view id,
                                                       const JobControl& control,
                                                       base::PermitLock& data_work_lock) {
    for (;;) {
        VARUNO_CHECK(wait_if_paused(control));
        if (auto permit = take_download_turn(id, data_work_lock)) return std::move(*permit);
        clock_->sleep_for(kTurnPoll);
    }
}

std::vector<std::string> JobManager::download_queue() const {
    std::lock_guard lock(queue_mutex_);
    return {queue_.begin(), queue_.end()};
}

std::uint64_t JobManager::download_limit() const {
    std::lock_guard lock(limiter_->mutex);
    return limiter_->state.limit;
}

Status JobManager::load_download_limit(const storage::StoragePaths& paths) {
    VARUNO_TRY(text, storage::get_setting(paths, kDownloadLimitKey));
    const std::uint64_t mib = parse_download_limit(text);
    if (mib > kMaxDownloadLimitMib) return {};
    std::lock_guard lock(limiter_->mutex);
    limiter_->state.limit = mib;
    return {};
}

Status JobManager::set_download_limit_body(const storage::StoragePaths& paths, std::uint64_t mib) {
    if (mib > kMaxDownloadLimitMib) return fail(std::string(kDownloadLimitRangeMessage));
    VARUNO_CHECK(storage::put_setting(paths, kDownloadLimitKey, std::to_string(mib)));
    const auto now = clock_->now();
    std::lock_guard lock(limiter_->mutex);
    limiter_->state.limit = mib;
    limiter_->state.tokens = 0;
    limiter_->state.refilled_at = now;
    return {};
}

Status JobManager::control_job_body(std::string_view id, std::string_view action) {
    if (action == "first") {
        std::lock_guard queue(queue_mutex_);
        const auto at = std::find(queue_.begin(), queue_.end(), id);
        if (at == queue_.end()) return fail(std::string(message::not_queued));
        std::lock_guard controls(controls_mutex_);
        const auto control = controls_.find(id);
        if (control == controls_.end() || !can_take_turn(*control->second))
            return fail(std::string(message::cannot_prioritise));
        std::string moved = std::move(*at);
        queue_.erase(at);
        queue_.push_front(std::move(moved));
        return {};
    }

    {
        std::lock_guard lock(jobs_mutex_);
        const auto job = jobs_.find(id);
        // Past this phase the verified files are being moved into place; stopping would leave
        // them half applied.
        if (job != jobs_.end() &&
            (job->second.phase == phase::mods_apply || job->second.phase == phase::resources_apply))
            return fail(std::string(message::applying_files));
    }
    {
        std::lock_guard lock(controls_mutex_);
        const auto control = controls_.find(id);
        if (control == controls_.end()) return fail(std::string(message::no_live_job));
        JobControl& c = *control->second;
        if (action == "pause")
            c.paused = true;
        else if (action == "resume")
            c.paused = false;
        else if (action == "cancel")
            c.cancelled = true;
        else
            return fail(std::string(message::unsupported_action));
    }

    std::lock_guard lock(jobs_mutex_);
    const auto job = jobs_.find(id);
    if (job == jobs_.end()) return {};
    if (action == "pause") {
        job->second.status = status::paused;
    } else if (action == "resume") {
        std::lock_guard queue(queue_mutex_);
        const bool queued = std::find(queue_.begin(), queue_.end(), id) != queue_.end();
        job->second.status = queued ? status::queued : status::running;
    } else {
        job->second.status = status::cancelling;
    }
    persist_job(job->second);
    return {};
}

}  // namespace varuno::downloads
