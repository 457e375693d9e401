#pragma once
// The live handle of one job: progress counters the download code adds to, and the user's pause
// and cancel flags that the task's checkpoints obey.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "downloads/limiter.hpp"

namespace varuno::downloads {

// The user's pause: the flag the task's checkpoints obey, and the time spent paused, which the
// rate leaves out, so a paused job's rate holds at what it was when the pause began.
class PauseFlag {
  public:
    PauseFlag(base::Clock& clock, const std::atomic<std::uint64_t>& transferred)
        : clock_(clock), transferred_(transferred) {}
    PauseFlag(const PauseFlag&) = delete;
    PauseFlag& operator=(const PauseFlag&) = delete;

    PauseFlag& operator=(bool on);
    bool load() const { return on_.load(); }
    explicit operator bool() const { return load(); }

    struct Running {
        std::uint64_t bytes;
        base::Clock::Duration time;
    };
    // The bytes received and the time the job ran since `start`, both as they stood when the
    // pause began while one lasts.
    Running running_since(base::Clock::Instant start) const;

  private:
    base::Clock& clock_;
    const std::atomic<std::uint64_t>& transferred_;
    std::atomic<bool> on_{false};
    mutable std::mutex mutex_;
    std::optional<base::Clock::Instant> since_{};
    base::Clock::Duration paused_for_{};
    std::uint64_t bytes_at_pause_ = 0;
};

class JobControl {
  public:
    JobControl(std::shared_ptr<base::Clock> clock, std::shared_ptr<GuardedLimiter> limiter)
        : start(clock->now()), limiter(std::move(limiter)), clock(std::move(clock)) {}
    JobControl(const JobControl&) = delete;
    JobControl& operator=(const JobControl&) = delete;

    const base::Clock::Instant start;  // the rate's denominator starts here
    const std::shared_ptr<GuardedLimiter> limiter;
    const std::shared_ptr<base::Clock> clock;

    std::atomic<std::uint64_t> transferred{0};  // bytes from the network since creation
    std::atomic<std::uint64_t> done{0};         // bytes of finished files in this stage
    std::atomic<std::uint64_t> reused{0};       // bytes taken from the shared mod cache
    PauseFlag paused{*clock, transferred};
    std::atomic<bool> cancelled{false};  // set once, never cleared
    // Set by a launch: its version fetches may use the stored, verified document when the
    // official host gives no answer at all. `started_offline` once one did: the job's later
    // fetches ask no more, and its messages say so. The fetches see the job as const.
    std::atomic<bool> offline_start_allowed{false};
    mutable std::atomic<bool> started_offline{false};
    // Set by a launch: each official version document its steps read is asked of the host once,
    // kept here by version id and handed to the job's later steps.
    std::atomic<bool> keeps_version_documents{false};
    std::shared_ptr<const nlohmann::json> kept_version_document(std::string_view id) const;
    void keep_version_document(std::string_view id, std::shared_ptr<const nlohmann::json> document) const;
    // Told, on the requesting thread, when a metadata request of the job has heard nothing for
    // kQuietHostAfter (true) and when it hears again or ends (false). Set by the task before its
    // first request; none: nobody is told.
    std::function<void(bool quiet)> on_quiet_host{};
    // Set by a launch while the manifest has not yet confirmed the version document its checks
    // read: called before the job fetches a file or installs anything, it holds until the
    // document is confirmed and fails when another one takes its place. None: nothing to wait for.
    std::function<Status()> confirm_document{};

    // How much more room than its disk had free a download the disk refused still needed, as
    // that download counted it; none when nothing counted it. Read by the job's end for its
    // sentence; each download stage starts without one.
    void note_room_short(std::optional<std::uint64_t> bytes);
    std::optional<std::uint64_t> room_short() const;

    // Bytes received so far of a file still downloading, by file identity.
    void set_in_flight(const std::string& file, std::uint64_t bytes);
    void clear_in_flight(std::string_view file);
    std::uint64_t in_flight_total() const;
    void clear_all_in_flight();

  private:
    static constexpr std::uint64_t kUncounted = ~std::uint64_t{0};
    std::atomic<std::uint64_t> room_short_{kUncounted};
    mutable std::mutex in_flight_mutex_;
    std::unordered_map<std::string, std::uint64_t> in_flight_;
    mutable std::mutex documents_mutex_;
    mutable std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> documents_;
};

using JobControlPtr = std::shared_ptr<JobControl>;

// done + every in-flight count.
std::uint64_t job_progress_bytes(const JobControl& control);

// Bytes per second over the time the job ran since the handle was made, paused time left out;
// the divisor is never below one second.
std::uint64_t job_rate(const JobControl& control);

// Before a new download stage: done, in-flight and the room counted short start again;
// transferred and start stay.
void reset_job_rate(JobControl& control);

}  // namespace varuno::downloads
