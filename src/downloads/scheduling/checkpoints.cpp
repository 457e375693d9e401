#include "downloads/scheduling/checkpoints.hpp"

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

}  // namespace varuno::downloads
