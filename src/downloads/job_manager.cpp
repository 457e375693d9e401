#include "downloads/job_manager.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/failure_text.hpp"
#include "base/text.hpp"
#include "downloads/job_history.hpp"
#include "downloads/no_space.hpp"
#include "platform/random.hpp"

namespace varuno::downloads {

namespace {

constexpr double kBytesPerMib = 1024.0 * 1024.0;
constexpr std::string_view kExitedSuffix = "_exited";

// What was done, then what the mod cache saved: "Sodium 설치 완료 · 모드 캐시 3.00 MiB 재사용".
std::string reuse_text(std::string_view done, std::uint64_t reused) {
    return fmt::format("{}{}{:.2f}{}", done, message::reuse_prefix,
                       static_cast<double>(reused) / kBytesPerMib, message::reuse_suffix);
}

}  // namespace

std::string TaskError::text() const {
    std::string out = failure.message;
    for (const auto& cause : causes) out = base::with_cause(out, cause);
    return out;
}

TaskOutcome run_task_body(const std::function<TaskOutcome()>& body) {
    try {
        return body();
    } catch (...) {
        return std::unexpected(TaskError(Failure(std::string(message::task_broke))));
    }
}

JobManager::JobManager(std::filesystem::path history_path, std::shared_ptr<base::Clock> clock,
                       SaveHistory save)
    : history_path_(std::move(history_path)),
      clock_(std::move(clock)),
      limiter_(std::make_shared<GuardedLimiter>()),
      save_(save ? std::move(save) : SaveHistory(save_job_history)) {
    limiter_->state.refilled_at = clock_->now();
    history_writer_ = std::thread([this] { write_history(); });
}

JobManager::~JobManager() {
    {
        std::lock_guard lock(history_mutex_);
        history_stopping_ = true;
    }
    history_cv_.notify_all();
    history_writer_.join();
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

Result<CreatedJob> JobManager::create_job(std::string_view key,
                                          std::optional<std::string> subject) {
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
    if (subject) job.subject = cut_chars(*subject, kMaxSubjectChars);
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
    apply_status(it->second, control == controls_.end() ? nullptr : control->second.get(), status,
                 message, completed, total);
}

void JobManager::apply_status(Job& job, const JobControl* control, std::string_view status,
                              std::string_view message, std::uint64_t completed,
                              std::uint64_t total) {
    job.status = status;
    job.message = message;
    job.completed = completed;
    job.total = total;
    job.bytes_per_second = control ? job_rate(*control) : 0;
    announce(job);
}

void JobManager::finish_job(std::string_view id, const TaskOutcome& outcome) {
    // The end state and the loss of the control are one step: a pause or cancel either lands
    // before it (and is overwritten) or finds no control.
    std::lock_guard lock(jobs_mutex_);
    std::lock_guard queue(queue_mutex_);
    std::lock_guard controls(controls_mutex_);
    std::erase(queue_, id);
    JobControlPtr control;
    if (auto it = controls_.find(id); it != controls_.end()) {
        control = std::move(it->second);
        controls_.erase(it);
    }
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    Job& job = it->second;

    if (!outcome) {
        const bool cancelled = control && control->cancelled.load();
        // A full disk is told with the data folder and the room the rest of the job needs, as
        // its download counted it.
        const std::string text =
            is_no_space(outcome.error().failure)
                ? no_space_sentence(data_root(), control ? control->room_short() : std::nullopt)
                : outcome.error().text();
        apply_status(job, control.get(), cancelled ? status::cancelled : status::failed, text,
                     job.completed, job.total);
        return;
    }
    if (job.phase.ends_with(kExitedSuffix)) return;
    std::string text;
    const std::uint64_t reused = control ? control->reused.load() : 0;
    if (job.phase == phase::game_running)
        text = message::game_process_running;
    else if (job.phase == phase::prefetched)
        text = message::prefetched;
    else if (job.phase == phase::server_starting)
        text = message::server_ready;
    else {
        // "Sodium 제거 완료": a removal says so; files taken from the cache are said after it.
        text = job.subject ? fmt::format("{} 완료", *job.subject) : std::string(message::installed);
        if (reused > 0) text = reuse_text(text, reused);
    }
    if (job.phase == phase::game_running && control && control->started_offline)
        text += message::offline_start_note;
    apply_status(job, control.get(), status::completed, text, job.total, job.total);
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
    const bool server = key.starts_with(key_prefix::server);
    const auto live = server ? phase::server_starting : phase::game_running;
    auto it = jobs_.find(id);
    if (it == jobs_.end()) {
        Job fresh;
        fresh.id = std::string(id);
        fresh.instance_id = std::string(key);
        fresh.status = status::completed;
        fresh.phase = live;
        fresh.created_at = std::string(created_at);
        it = jobs_.emplace(std::string(id), std::move(fresh)).first;
    }
    Job& job = it->second;
    job.status = status::completed;
    job.phase = live;
    job.failure_hint.reset();
    job.bytes_per_second = 0;
    job.message = server ? message::server_restored : message::process_restored;
    announce(job);
}

void JobManager::mark_select_account_hint(std::string_view id) {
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

void JobManager::report_download_line(std::string_view id, std::string_view line,
                                      const JobControl& control) {
    std::lock_guard lock(jobs_mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end() || !downloading(it->second)) return;
    Job& job = it->second;
    job.completed = std::min(job_progress_bytes(control), job.total);
    job.message = line;
}

void JobManager::show_quiet_host(std::string_view id, bool quiet) {
    std::lock_guard lock(jobs_mutex_);
    auto it = jobs_.find(id);
    const std::string key(id);
    if (it == jobs_.end() || !is_active_status(it->second.status)) {
        quiet_lines_.erase(key);
        return;
    }
    Job& job = it->second;
    if (quiet) {
        if (job.message == message::host_waiting) return;
        quiet_lines_[key] = std::exchange(job.message, std::string(message::host_waiting));
    } else {
        auto before = quiet_lines_.find(key);
        if (before == quiet_lines_.end()) return;
        if (job.message == message::host_waiting) job.message = std::move(before->second);
        quiet_lines_.erase(before);
    }
    announce(job);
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
    {
        std::lock_guard lock(history_mutex_);
        auto waiting = std::find_if(history_queue_.begin(), history_queue_.end(),
                                    [&](const Job& queued) { return queued.id == job.id; });
        if (waiting != history_queue_.end())
            *waiting = job;
        else
            history_queue_.push_back(job);
    }
    history_cv_.notify_all();
}

void JobManager::flush_history() {
    std::unique_lock lock(history_mutex_);
    history_cv_.wait(lock, [&] { return history_queue_.empty() && !history_writing_; });
}

void JobManager::write_history() {
    std::unique_lock lock(history_mutex_);
    for (;;) {
        history_cv_.wait(lock, [&] { return history_stopping_ || !history_queue_.empty(); });
        if (history_queue_.empty()) return;  // stopping, and everything is stored
        Job next = std::move(history_queue_.front());
        history_queue_.pop_front();
        history_writing_ = true;
        lock.unlock();
        const bool saved = static_cast<bool>(save_(history_path_, next));
        if (!saved) set_history_notice(history_save_notice(data_root()));
        lock.lock();
        history_writing_ = false;
        history_cv_.notify_all();
    }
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

void show_quiet_hosts(const std::shared_ptr<JobManager>& jobs, std::string_view id,
                      JobControl& control) {
    control.on_quiet_host = [weak = std::weak_ptr<JobManager>(jobs), id = std::string(id)](bool quiet) {
        if (auto held = weak.lock()) held->show_quiet_host(id, quiet);
    };
}

}  // namespace varuno::downloads
