// The download queue, the stored speed limit and the user's job control, as parts of the job
// manager.

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <string>

#include "downloads/job_manager.hpp"
#include "downloads/checkpoints.hpp"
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
    // A transfer could open a part file the start-up removal is about to take.
    if (!part_sweep_->ended()) return std::nullopt;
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

namespace {

// One job's wait for its turn, re-armed on its timer until the turn comes or the job is cancelled.
struct TurnWait : std::enable_shared_from_this<TurnWait> {
    TurnWait(std::shared_ptr<JobManager> j, std::string i, JobControlPtr c,
             std::shared_ptr<base::PermitLock> l, boost::asio::any_io_executor ex, TurnHandler d)
        : jobs(std::move(j)), id(std::move(i)), control(std::move(c)), lock(std::move(l)),
          timer(std::move(ex)), done(std::move(d)) {}

    void step() {
        if (control->cancelled.load()) return done(fail(std::string(message::cancelled)));
        if (control->paused.load()) return arm(kPausePoll);
        if (auto permit = jobs->take_download_turn(id, *lock)) return done(std::move(*permit));
        arm(kTurnPoll);
    }
    void arm(std::chrono::milliseconds after) {
        timer.expires_after(after);
        timer.async_wait([self = shared_from_this()](const boost::system::error_code&) { self->step(); });
    }

    std::shared_ptr<JobManager> jobs;
    std::string id;
    JobControlPtr control;
    std::shared_ptr<base::PermitLock> lock;
    boost::asio::steady_timer timer;
    TurnHandler done;
};

}  // namespace

void wait_for_download_turn(std::shared_ptr<JobManager> jobs, std::string id,
                            JobControlPtr control, std::shared_ptr<base::PermitLock> data_work_lock,
                            boost::asio::any_io_executor executor, TurnHandler done) {
    auto wait = std::make_shared<TurnWait>(std::move(jobs), std::move(id), std::move(control),
                                           std::move(data_work_lock), executor, std::move(done));
    boost::asio::post(executor, [wait] { wait->step(); });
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

    // The phase check, the flag and the status are one step, and only while the control lives:
    // a job that ends or enters its apply phase meanwhile is never brought back.
    std::lock_guard lock(jobs_mutex_);
    const auto job = jobs_.find(id);
    // Its game or server has exited: the job has ended, though its task may not have yet, and
    // that task's end leaves an exited job as it is.
    if (job != jobs_.end() && !is_active_status(job->second.status))
        return fail(std::string(message::no_live_job));
    // Past this phase the verified files are being moved into place; stopping would leave them
    // half applied.
    if (job != jobs_.end() &&
        (job->second.phase == phase::mods_apply || job->second.phase == phase::resources_apply))
        return fail(std::string(message::applying_files));
    std::lock_guard queue(queue_mutex_);
    std::lock_guard controls(controls_mutex_);
    const auto control = controls_.find(id);
    if (control == controls_.end()) return fail(std::string(message::no_live_job));
    JobControl& c = *control->second;
    std::string_view word;
    if (action == "pause") {
        c.paused = true;
        word = status::paused;
    } else if (action == "resume") {
        c.paused = false;
        const bool queued = std::find(queue_.begin(), queue_.end(), id) != queue_.end();
        word = queued ? status::queued : status::running;
    } else if (action == "cancel") {
        c.cancelled = true;
        word = status::cancelling;
    } else {
        return fail(std::string(message::unsupported_action));
    }
    if (job == jobs_.end()) return {};
    job->second.status = word;
    persist_job(job->second);
    return {};
}

}  // namespace varuno::downloads
