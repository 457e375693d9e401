#pragma once
// A clock that runs a fixed number of times faster than real time: waits and elapsed times keep
// their proportions (and concurrent waits overlap as they do on the real clock), so a test can
// cover minutes of paced work in seconds.

#include <chrono>
#include <thread>

#include "base/clock.hpp"

namespace varuno::testing {

class ScaledClock : public base::Clock {
  public:
    explicit ScaledClock(int factor) : factor_(factor) {}

    Instant now() override {
        return origin_ + (std::chrono::steady_clock::now() - origin_) * factor_;
    }
    std::chrono::system_clock::time_point system_now() override {
        return system_origin_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                    (std::chrono::steady_clock::now() - origin_) * factor_);
    }
    void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration / factor_); }

  private:
    const int factor_;
    const Instant origin_ = std::chrono::steady_clock::now();
    const std::chrono::system_clock::time_point system_origin_ = std::chrono::system_clock::now();
};

}  // namespace varuno::testing
