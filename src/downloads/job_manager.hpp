#pragma once
// The job manager held in Core: the job list, one control handle per live job, the download
// queue and speed limiter, the prefetch offer, and the broadcast of every job change.
//
// Lock order: prefetch slot, job list, download queue, controls. The history notice, the
// history queue and the limiter are taken last and alone. A change is published and queued for
// the history under the job list lock, so events and rows follow the order of the changes; one
// writer thread stores the rows, so no caller waits for the database.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "base/broadcast.hpp"
#include "base/clock.hpp"
#include "base/permit_lock.hpp"
#include "base/record.hpp"
#include "base/result.hpp"
#include "downloads/part_sweep.hpp"
#include "downloads/job.hpp"
#include "downloads/job_control.hpp"
#include "storage/database.hpp"

namespace varuno::downloads {

inline constexpr std::size_t kJobEventCapacity = 64;
// Creating a job drops finished jobs from memory once more than this many are held.
inline constexpr std::size_t kJobsKeptInMemory = 99;
inline constexpr std::chrono::milliseconds kTurnPoll{80};

namespace message {
inline constexpr std::string_view not_queued = "이미 시작했거나 끝난 작업입니다.";
inline constexpr std::string_view cannot_prioritise =
    "일시정지 또는 취소한 작업은 우선 처리할 수 없습니다.";
inline constexpr std::string_view applying_files =
    "검증한 파일을 적용하는 중입니다. 곧 완료됩니다.";
inline constexpr std::string_view no_live_job = "진행 중인 작업을 찾을 수 없습니다.";
inline constexpr std::string_view unsupported_action = "지원하지 않는 작업입니다.";
inline constexpr std::string_view task_broke = "작업 중 예기치 않은 오류가 발생했습니다.";
}  // namespace message

// The prefetch offer of a running mod download.
struct PrefetchSlot {
    std::string parent;                    // id of the offering mod-download job
    std::string owner;                     // that job's key
    std::optional<std::string> requested;  // instance whose files the user chose

    bool operator==(const PrefetchSlot&) const = default;

    static constexpr std::string_view record_name = "PrefetchSlot";
    static constexpr auto fields() {
        return std::make_tuple(record::field("parent", &PrefetchSlot::parent),
                               record::field("owner", &PrefetchSlot::owner),
                               record::field("requested", &PrefetchSlot::requested));
    }
};

// How a task ended when it failed: its sentence and the causes beneath it, outermost first.
// The job's message is all of them joined by ": ".
struct TaskError {
    Failure failure;
    std::vector<std::string> causes;

    // Implicit, so a task's plain Failure (or a whole Status) ends a job without ceremony.
    TaskError(Failure f, std::vector<std::string> c = {})
        : failure(std::move(f)), causes(std::move(c)) {}
    std::string text() const;
};
using TaskOutcome = std::expected<void, TaskError>;

// Runs a task's body at the boundary of its thread: an exception escaping it becomes a failure
// with the sentence above, so the job still ends and the program goes on.
TaskOutcome run_task_body(const std::function<TaskOutcome()>& body);

// Stores one job's history row; the real one is save_job_history.
using SaveHistory = std::function<Status(const std::filesystem::path&, const Job&)>;

struct CreatedJob {
    std::string id;
    JobControlPtr control;
};

class JobManager {
  public:
    // Start-up: opens the history, brings back its jobs (active ones as interrupted) and builds
    // the manager. A failure ends start-up.
    static Result<std::shared_ptr<JobManager>> restore_jobs(
        const storage::StoragePaths& paths, std::shared_ptr<base::Clock> clock = base::real_clock());

    // An empty manager writing its history to `history_path` (through `save`, when given).
    JobManager(std::filesystem::path history_path, std::shared_ptr<base::Clock> clock,
               SaveHistory save = {});
    // Stores every queued history row before it returns.
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // --- jobs

    // A new queued job for `key` (with the name of what it works on, when it has one); refused
    // while another job of the key is active. Not published.
    Result<CreatedJob> create_job(std::string_view key,
                                  std::optional<std::string> subject = std::nullopt);
    void set_job_running(std::string_view id, std::string_view phase, std::string_view message);
    void set_job_status(std::string_view id, std::string_view status, std::string_view message,
                        std::uint64_t completed, std::uint64_t total);
    // Records the task's end, takes the id out of the download queue and drops its control.
    // A Status converts: its failure becomes a TaskError without causes.
    void finish_job(std::string_view id, const TaskOutcome& outcome);
    // A game or server the job started has exited.
    void finish_process_job(std::string_view id, bool success, std::string_view message);
    // A game or server of an earlier run is still alive: its job shows as running again (no
    // control), in the live phase its key's kind has.
    void restore_process_job(std::string_view id, std::string_view key,
                             std::string_view created_at);
    // Marks the job's failure as "no usable account selected"; the failure that follows
    // publishes it.
    void mark_select_account_hint(std::string_view id);
    // A download stage's own line (a checked file, a silent server) with its progress; the
    // next tick publishes it.
    void report_download_line(std::string_view id, std::string_view line,
                              const JobControl& control);
    // While a request of the running job hears nothing, its message is the waiting sentence;
    // afterwards the message it had, unless the message changed meanwhile.
    void show_quiet_host(std::string_view id, bool quiet);
    // The live progress and rate of a downloading job.
    void tick_job_rate(std::string_view id);

    JobControlPtr new_job_control();
    // Copies of all jobs, oldest first by `created_at`.
    std::vector<Job> list_jobs() const;
    std::optional<Job> find_job(std::string_view id) const;
    JobControlPtr find_control(std::string_view id) const;

    // Queues the job's history row for the writer; a failed save only sets the history notice.
    void persist_job(const Job& job);
    // Waits until every row queued so far is stored (or has failed). Not for the main thread.
    void flush_history();
    std::optional<std::string> read_job_history_notice() const;

    base::BroadcastReceiver<Job> subscribe() { return events_.subscribe(); }
    base::BroadcastChannel<Job>& job_events() { return events_; }

    // --- download queue, speed limit and control

    // create_job, then the id waits at the back of the download queue.
    Result<CreatedJob> enqueue_download_job(std::string_view key);
    // The turn when the first queued job that is neither paused nor cancelled is `id` and the
    // file-work permit is free; the id then leaves the queue.
    std::optional<base::Permit> take_download_turn(std::string_view id,
                                                  base::PermitLock& data_work_lock);
    std::vector<std::string> download_queue() const;
    std::uint64_t download_limit() const;
    Status load_download_limit(const storage::StoragePaths& paths);
    // Stores the limit, then applies it to the next grant of every download.
    Status set_download_limit_body(const storage::StoragePaths& paths, std::uint64_t mib);
    // The user's "first", "pause", "resume" or "cancel".
    Status control_job_body(std::string_view id, std::string_view action);

    // --- prefetch offer

    // Holds the slot's lock for as long as it lives (taken before any other lock here).
    class PrefetchSlotLock {
      public:
        std::optional<PrefetchSlot>& slot() { return *slot_; }

      private:
        friend class JobManager;
        PrefetchSlotLock(std::mutex& m, std::optional<PrefetchSlot>& s) : lock_(m), slot_(&s) {}
        std::unique_lock<std::mutex> lock_;
        std::optional<PrefetchSlot>* slot_;
    };
    PrefetchSlotLock lock_prefetch_slot() { return PrefetchSlotLock(prefetch_mutex_, prefetch_); }
    std::optional<PrefetchSlot> prefetch_slot() const;

    // The semaphore of installation work (a Java runtime), apart from the download turn.
    base::PermitLock& install_permits() { return *install_permits_; }
    // The start-up removal of empty part files: no download turn is given before it ends.
    const std::shared_ptr<PartSweep>& part_sweep() const { return part_sweep_; }

    const std::filesystem::path& history_path() const { return history_path_; }
    // The data folder: the history lives at its top.
    std::filesystem::path data_root() const { return history_path_.parent_path(); }
    const std::shared_ptr<base::Clock>& clock() const { return clock_; }
    const std::shared_ptr<GuardedLimiter>& limiter() const { return limiter_; }

  private:
    using JobMap = std::map<std::string, Job, std::less<>>;
    using ControlMap = std::map<std::string, JobControlPtr, std::less<>>;

    // Publishes and persists a changed job; the caller holds the job list lock.
    void announce(const Job& job);
    // The status change of set_job_status; the caller holds the job list and controls locks.
    void apply_status(Job& job, const JobControl* control, std::string_view status,
                      std::string_view message, std::uint64_t completed, std::uint64_t total);
    void set_history_notice(std::string_view text);
    void write_history();

    const std::filesystem::path history_path_;
    const std::shared_ptr<base::Clock> clock_;
    const std::shared_ptr<GuardedLimiter> limiter_;
    base::BroadcastChannel<Job> events_{kJobEventCapacity};
    const std::shared_ptr<base::PermitLock> install_permits_ = base::PermitLock::create();
    const std::shared_ptr<PartSweep> part_sweep_ = std::make_shared<PartSweep>();

    mutable std::mutex prefetch_mutex_;
    std::optional<PrefetchSlot> prefetch_;
    mutable std::mutex jobs_mutex_;
    JobMap jobs_;
    mutable std::mutex queue_mutex_;
    std::deque<std::string> queue_;
    // Under jobs_mutex_: the message a job had before its waiting line.
    std::map<std::string, std::string, std::less<>> quiet_lines_;
    mutable std::mutex controls_mutex_;
    ControlMap controls_;
    mutable std::mutex notice_mutex_;
    std::optional<std::string> history_notice_;

    // The history writer: rows wait here in change order, at most one per job (a newer copy
    // replaces a waiting one in its place).
    const SaveHistory save_;
    std::mutex history_mutex_;
    std::condition_variable history_cv_;
    std::deque<Job> history_queue_;
    bool history_writing_ = false;
    bool history_stopping_ = false;
    std::thread history_writer_;
};

using TurnHandler = std::move_only_function<void(Result<base::Permit>)>;

// Waits for the job's download turn without holding a thread: tries on timers of `executor`
// (every poll while waiting, more slowly while paused) and ends with the cancel sentence once
// the job is cancelled. `done` runs on the executor, never inside this call.
void wait_for_download_turn(std::shared_ptr<JobManager> jobs, std::string id,
                            JobControlPtr control, std::shared_ptr<base::PermitLock> data_work_lock,
                            boost::asio::any_io_executor executor, TurnHandler done);

// Makes the job's silent metadata requests show the waiting line (see show_quiet_host).
void show_quiet_hosts(const std::shared_ptr<JobManager>& jobs, std::string_view id,
                      JobControl& control);

}  // namespace varuno::downloads
