#include "downloads/job_manager.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.hpp"
#include "downloads/history/job_history.hpp"
#include "platform/random.hpp"

namespace varuno::downloads {

namespace {

constexpr double kBytesPerMib = 1024.0 * 1024.0;
constexpr std::string_view kExitedSuffix = "_exited";

std::string reuse_text(std::uint64_t reused) {
    return fmt::format("{}{:.2f}{}", message::reuse_prefix,
                       static_cast<double>(reused) / kBytesPerMib, message::reuse_suffix);
}

// The last component of a path, as the user would name the file; empty when there is none.
std::string last_component(const std::filesystem::path& file) {
    std::string_view text(file.native());
    std::string_view last;
    while (!text.empty()) {
        const auto slash = text.find_last_of('/');
        const std::string_view part =
            slash == std::string_view::npos ? text : text.substr(slash + 1);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(0, slash);
        if (part.empty() || part == ".") continue;
        if (part != "..") last = part;
        break;
    }
    return base::decode_output_line(last);
}

}  // namespace

std::string TaskError::text() const {
    std::string out = failure.message;
    for (const auto& cause : causes) {
        out += ": ";
        out += cause;
    }
    return out;
}

JobManager::JobManager(std::filesystem::path history_path, std::shared_ptr<base::Clock> clock)
    : history_path_(std::move(history_path)),
      clock_(std::move(clock)),
      limiter_(std::make_shared<GuardedLimiter>()) {
    limiter_->state.refilled_at = clock_->now();
}

Result<std::shared_ptr<JobManager>> JobManager::restore_jobs(const storage::StoragePaths& paths,
                                                             std::shared_ptr<base::Clock> clock) {
    VARUNO_TRY(history, open_job_history(paths));
    VARUNO_TRY(listing, list_job_history(history));
    auto manager = std::make_shared<JobManager>(std::move(history), std::move(clock));
    if (listing.some_unreadable) manager->set_history_notice(message::history_unreadable);
    std::lock_guard lock(manager->jobs_mutex_);
    for (auto& job : listing.jobs) {
        manager->persist_job(job);  // an interrupted job is stored as interrupted
        std::string id = job.id;
        manager->jobs_.insert_or_assign(std::move(id), std::move(job));
    }
    return manager;
}

JobControlPtr JobManager::new_job_control() {
    return std::make_shared<JobControl>(clock_, limiter_);
}

Result<CreatedJob> JobManager::create_job(std::string_view key) {
    std::lock_guard lock(jobs_mutex_);
    for (const auto& [id, job] : jobs_)
        if (job.instance_id == key && is_active_status(job.status))
            return fail(std::string(message::duplicate_job));

    // A finished job whose game or server still runs stays: its exit has yet to be recorded.
    if (jobs_.size() > kJobsKeptInMemory)
        std::erase_if(jobs_, [](const auto& entry) {
            const Job& job = entry.second;
            return !is_active_status(job.status) && !is_live_phase(job.phase);
        });

    CreatedJob created{platform::new_uuid_v4(), new_job_control()};
    Job job;
    job.id = created.id;
    job.instance_id = std::string(key);
    job.status = status::queued;
    job.phase = phase::queued;
    job.created_at = record::format_time(clock_->system_now());
    job.message = message::waiting;
    const Job& stored = jobs_.insert_or_assign(created.id, std::move(job)).first->second;
    {
        std::lock_guard controls(controls_mutex_);
        controls_.insert_or_assign(created.id, created.control);
    }
    persist_job(stored);
    return created;
}

void JobManager::set_job_running(std::string_view id, std::string_view phase,
                                 std::string_view message) {
    std::lock_guard lock(jobs_mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    it->second.status = status::running;
    it->second.phase = phase;
    it->second.message = message;
    announce(it->second);
}

void JobManager::set_job_status(std::string_view id, std::string_view status,
                                std::string_view message, std::uint64_t completed,
                                std::uint64_t total) {
    std::lock_guard lock(jobs_mutex_);
    std::lock_guard controls(controls_mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    auto control = controls_.find(id);
    Job& job = it->second;
    job.status = status;
    job.message = message;
    job.completed = completed;
    job.total = total;
    job.bytes_per_second = control == controls_.end() ? 0 : job_rate(*control->second);
    announce(job);
}

void JobManager::finish_job(std::string_view id, const TaskOutcome& outcome) {
    // One lock at a time: the control, then the job, then the status change, then cleanup.
    std::uint64_t reused = 0;
    bool cancelled = false;
    if (auto control = find_control(id)) {
        reused = control->reused.load();
        cancelled = control->cancelled.load();
    }
    const std::optional<Job> job = find_job(id);
    const std::uint64_t completed = job ? job->completed : 0;
    const std::uint64_t total = job ? job->total : 0;

    if (!outcome) {
        set_job_status(id, cancelled ? status::cancelled : status::failed, outcome.error().text(),
                       completed, total);
    } else if (!(job && job->phase.ends_with(kExitedSuffix))) {
        std::string text;
        const std::string_view current = job ? std::string_view(job->phase) : std::string_view();
        if (current == phase::game_running)
            text = message::game_process_running;
        else if (current == phase::prefetched)
            text = message::prefetched;
        else if (current == phase::server_starting)
            text = message::server_ready;
        else if (reused > 0)
            text = reuse_text(reused);
        else
            text = message::installed;
        set_job_status(id, status::completed, text, total, total);
    }

    {
        std::lock_guard lock(queue_mutex_);
        std::erase(queue_, id);
    }
    std::lock_guard lock(controls_mutex_);
    if (auto it = controls_.find(id); it != controls_.end()) controls_.erase(it);
}

void JobManager::finish_process_job(std::string_view id, bool success, std::string_view message) {
    std::lock_guard lock(jobs_mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    Job& job = it->second;
    job.phase =
        job.instance_id.starts_with(key_prefix::server) ? phase::server_exited : phase::game_exited;
    job.status = success ? status::completed : status::failed;
    job.message = message;
    announce(job);
}

void JobManager::restore_process_job(std::string_view id, std::string_view key,
                                     std::string_view created_at) {
    std::lock_guard lock(jobs_mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end()) {
        Job fresh;
        fresh.id = std::string(id);
        fresh.instance_id = std::string(key);
        fresh.status = status::completed;
        fresh.phase = phase::game_running;
        fresh.created_at = std::string(created_at);
        it = jobs_.emplace(std::string(id), std::move(fresh)).first;
    }
    Job& job = it->second;
    job.status = status::completed;
    job.phase = phase::game_running;
    job.failure_hint.reset();
    job.bytes_per_second = 0;
    job.message = message::process_restored;
    announce(job);
}

void JobManager::job_status(std::string_view id) {
    std::lock_guard lock(jobs_mutex_);
    if (auto it = jobs_.find(id); it != jobs_.end())
        it->second.failure_hint = FailureHint::select_account;
}

namespace {
bool downloading(const Job& job) {
    return job.phase == phase::downloads &&
           (job.status == status::running || job.status == status::paused ||
            job.status == status::cancelling);
}
}  // namespace

void JobManager::report_checked_file(std::string_view id, const std::filesystem::path& file,
                                     const JobControl& control) {
    std::lock_guard lock(jobs_mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end() || !downloading(it->second)) return;
    Job& job = it->second;
    job.completed = std::min(job_progress_bytes(control), job.total);
    job.message = std::string(message::checked_file_prefix) + last_component(file);
}

void JobManager::tick_job_rate(std::string_view id) {
    std::lock_guard lock(jobs_mutex_);
    std::lock_guard controls(controls_mutex_);
    auto it = jobs_.find(id);
    auto control = controls_.find(id);
    if (it == jobs_.end() || control == controls_.end() || !downloading(it->second)) return;
    Job& job = it->second;
    const JobControl& c = *control->second;
    job.completed = std::min(job_progress_bytes(c), job.total);
    job.bytes_per_second = job_rate(c);
    job.status = c.cancelled ? status::cancelling : c.paused ? status::paused : status::running;
    announce(job);
}

std::vector<Job> JobManager::list_jobs() const {
    std::vector<Job> out;
    {
        std::lock_guard lock(jobs_mutex_);
        out.reserve(jobs_.size());
        for (const auto& [id, job] : jobs_) out.push_back(job);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Job& a, const Job& b) { return a.created_at < b.created_at; });
    return out;
}

std::optional<Job> JobManager::find_job(std::string_view id) const {
    std::lock_guard lock(jobs_mutex_);
    if (auto it = jobs_.find(id); it != jobs_.end()) return it->second;
    return std::nullopt;
}

JobControlPtr JobManager::find_control(std::string_view id) const {
    std::lock_guard lock(controls_mutex_);
    if (auto it = controls_.find(id); it != controls_.end()) return it->second;
    return nullptr;
}

void JobManager::announce(const Job& job) {
    events_.send(job_event(job));
    persist_job(job);
}

void JobManager::persist_job(const Job& job) {
    if (!save_job_history(history_path_, job)) set_history_notice(message::history_save_failed);
}

void JobManager::set_history_notice(std::string_view text) {
    std::lock_guard lock(notice_mutex_);
    history_notice_ = std::string(text);
}

std::optional<std::string> JobManager::read_job_history_notice() const {
    std::lock_guard lock(notice_mutex_);
    return history_notice_;
}

std::optional<PrefetchSlot> JobManager::prefetch_slot() const {
    std::lock_guard lock(prefetch_mutex_);
    return prefetch_;
}

}  // namespace varuno::downloads
