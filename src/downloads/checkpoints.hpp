#pragma once
// The two checkpoints every download loop and long task calls: the pause and cancel check
// between steps, and the speed limit before each received chunk is written.

#include <chrono>
#include <cstdint>
#include <functional>

#include "base/permit_lock.hpp"
#include "base/result.hpp"
#include "downloads/job_control.hpp"

namespace varuno::downloads {

inline constexpr std::chrono::milliseconds kPausePoll{100};
// A metadata request silent this long shows the job's waiting line.
inline constexpr std::chrono::seconds kQuietHostAfter{5};

// Fails with the cancel sentence once the job is cancelled; holds while it is paused.
Status wait_if_paused(const JobControl& control);

// The poll of a request made for a job: it holds while the job is paused and ends on its cancel,
// also while the server sends nothing. None without a job.
std::function<Status()> job_poll(const JobControl* control);

// The quiet watch of a metadata request made for a job (HttpHandlers::quiet): tells the job's
// on_quiet_host once the request falls silent and once it hears again. None without a listener.
std::function<void(base::Clock::Duration)> job_quiet(const JobControl* control);

// Holds until the job's version document is confirmed (see JobControl::confirm_document); at
// once for a job that has nothing to wait for.
Status wait_for_confirmed_document(const JobControl& control);

// Lets `bytes` pass under the shared speed limit, sleeping in slices; fails when the job is
// cancelled meanwhile.
Status throttle_download(const JobControl& control, std::uint64_t bytes);

// The lock's permit for a job that waits its turn: a cancel ends the wait with the cancel
// sentence, and a paused job leaves the queue until it is resumed, so it never holds the lock
// up for others while paused.
Result<base::Permit> wait_for_permit(base::PermitLock& lock, const JobControl& control);

}  // namespace varuno::downloads
