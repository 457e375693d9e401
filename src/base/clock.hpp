#pragma once
// Time as the back end sees it: a monotonic clock for rates, limits and polling, the wall clock
// for stamps, and a sleeper. Code that waits or measures takes a Clock so tests can use the fake
// one and never wait on real time.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace varuno::base {

class Clock {
  public:
    using Instant = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;
    virtual Instant now() = 0;
    virtual std::chrono::system_clock::time_point system_now() = 0;
    // Blocks the calling thread; used by work already running on the runtime's threads.
    virtual void sleep_for(Duration duration) = 0;
};

// The real clocks; one shared instance.
std::shared_ptr<Clock> real_clock();

// Time moves only when told to. A sleep returns at once after moving time forward by its
// duration and then running the sleep hook, which lets a test change state "while" the code
// under test waits.
class FakeClock : public Clock {
  public:
    FakeClock();

    Instant now() override;
    std::chrono::system_clock::time_point system_now() override;
    void sleep_for(Duration duration) override;

    void advance(Duration duration);
    void set_system_time(std::chrono::system_clock::time_point t);
    void set_sleep_hook(std::function<void(Duration)> hook);
    // Every sleep asked for so far, oldest first.
    std::vector<Duration> sleeps() const;

  private:
    mutable std::mutex mutex_;
    Instant steady_;
    std::chrono::system_clock::time_point system_;
    std::vector<Duration> sleeps_;
    std::function<void(Duration)> hook_;
};

}  // namespace varuno::base
