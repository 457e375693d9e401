#include "base/clock.hpp"

#include <thread>

namespace varuno::base {

namespace {

class RealClock final : public Clock {
  public:
    Instant now() override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point system_now() override {
        return std::chrono::system_clock::now();
    }
    void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::shared_ptr<Clock> real_clock() {
    static const std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}

// Starts well away from zero so "earlier than the refill instant" can be expressed in tests.
FakeClock::FakeClock()
    : steady_(Instant{} + std::chrono::hours(1000)),
      system_(std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}) {}

Clock::Instant FakeClock::now() {
    std::lock_guard lock(mutex_);
    return steady_;
}

std::chrono::system_clock::time_point FakeClock::system_now() {
    std::lock_guard lock(mutex_);
    return system_;
}

void FakeClock::sleep_for(Duration duration) {
    std::function<void(Duration)> hook;
    {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(duration);
        steady_ += duration;
        system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
        hook = hook_;
    }
    if (hook) hook(duration);
}

void FakeClock::advance(Duration duration) {
    std::lock_guard lock(mutex_);
    steady_ += duration;
    system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
}

void FakeClock::set_system_time(std::chrono::system_clock::time_point t) {
    std::lock_guard lock(mutex_);
    system_ = t;
}

void FakeClock::set_sleep_hook(std::function<void(Duration)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<Clock::Duration> FakeClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

}  // namespace varuno::base
