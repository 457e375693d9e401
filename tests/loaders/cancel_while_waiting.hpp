#pragma once
// An installation cancelled while it waits (for a host that went quiet, for a lock another one
// holds): it runs on a thread of its own, its job is cancelled once `waiting` holds, and it must
// end while what it waits for still holds. Only then is that let go, so a wait that ignores the
// cancel fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "downloads/job_control.hpp"
#include "fakes/fake_https.hpp"

namespace varuno::testing {

// A safety bound for a broken wait, not a measure of speed.
inline constexpr std::chrono::seconds kCancelledWaitBound{20};

// `install` runs the installation and calls the hook it is given with the job's control before
// the installation waits.
template <class Run>
Run cancel_while_waiting(
    const std::function<Run(const std::function<void(downloads::JobControl&)>&)>& install,
    const std::function<bool()>& waiting, const std::function<void()>& release) {
    std::promise<downloads::JobControl*> handed;
    auto running = std::async(std::launch::async, [&] {
        return install([&](downloads::JobControl& control) { handed.set_value(&control); });
    });
    downloads::JobControl* control = handed.get_future().get();
    EXPECT_TRUE(waiting()) << "the installation never came to wait";
    control->cancelled = true;
    EXPECT_EQ(running.wait_for(kCancelledWaitBound), std::future_status::ready)
        << "the cancel did not end the wait";
    release();
    return running.get();
}

// The same while the fake host leaves `url` unanswered.
template <class Run>
Run cancel_while_silent(
    fakes::FakeHttps& fake, const std::string& url,
    const std::function<Run(const std::function<void(downloads::JobControl&)>&)>& install) {
    fake.silence(url);
    return cancel_while_waiting<Run>(
        install, [&] { return fake.wait_stalled(1); },
        [&] {
            fake.release_stalls();
            fake.wait_unstalled();
        });
}

}  // namespace varuno::testing
