#include "downloads/checkpoints.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "downloads/job.hpp"

namespace varuno::downloads {

Status wait_if_paused(const JobControl& control) {
    for (;;) {
        if (control.cancelled.load()) return fail(std::string(message::cancelled));
        if (!control.paused.load()) return {};
        control.clock->sleep_for(kPausePoll);
    }
}

std::function<Status()> job_poll(const JobControl* control) {
    if (!control) return {};
    return [control] { return wait_if_paused(*control); };
}

std::function<void(base::Clock::Duration)> job_quiet(const JobControl* control) {
    if (!control || !control->on_quiet_host) return {};
    // Called on the requesting thread only.
    return [control, shown = false](base::Clock::Duration quiet) mutable {
        const bool now = quiet >= kQuietHostAfter;
        if (now == shown) return;
        shown = now;
        control->on_quiet_host(now);
    };
}

Status wait_for_confirmed_document(const JobControl& control) {
    if (!control.confirm_document) return {};
    return control.confirm_document();
}

Status throttle_download(const JobControl& control, std::uint64_t bytes) {
    while (bytes > 0) {
        VARUNO_CHECK(wait_if_paused(control));
        LimiterGrant grant;
        {
            std::lock_guard lock(control.limiter->mutex);
            grant = limiter_grant(control.limiter->state, bytes, control.clock->now());
        }
        bytes -= grant.granted;
        if (bytes == 0) return {};
        control.clock->sleep_for(grant.wait);
    }
    return {};
}

namespace {

// Where the lock hands its permit to a waiter that may have stopped waiting.
struct PermitHandoff {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<base::Permit> permit;
    bool gone = false;  // the waiter stopped waiting; a permit that comes is given back
};

}  // namespace

Result<base::Permit> wait_for_permit(base::PermitLock& lock, const JobControl& control) {
    for (;;) {
        VARUNO_CHECK(wait_if_paused(control));
        auto handoff = std::make_shared<PermitHandoff>();
        lock.async_acquire([handoff](base::Permit permit) {
            std::lock_guard hold(handoff->mutex);
            if (handoff->gone) return;  // released on the way out
            handoff->permit = std::move(permit);
            handoff->arrived.notify_one();
        });
        std::optional<base::Permit> taken;
        {
            std::unique_lock hold(handoff->mutex);
            while (!handoff->permit && !control.cancelled.load() && !control.paused.load())
                handoff->arrived.wait_for(hold, kPausePoll);
            handoff->gone = true;
            taken = std::move(handoff->permit);
        }
        if (taken && !control.cancelled.load() && !control.paused.load()) return std::move(*taken);
        // Given back here, outside the handoff's mutex; the loop then waits out the pause or
        // ends with the cancel.
    }
}

}  // namespace varuno::downloads
