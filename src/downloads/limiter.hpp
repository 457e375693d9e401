#pragma once
// The download speed limit: one token bucket shared by every running download, and the stored
// setting that chooses its rate.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "base/clock.hpp"

namespace varuno::downloads {

inline constexpr std::uint64_t kMaxDownloadLimitMib = 100;
inline constexpr std::string_view kDownloadLimitKey = "downloads.limit_mib";
inline constexpr std::string_view kDownloadLimitRangeMessage =
    "다운로드 속도는 0~100 MiB/s로 설정해 주세요.";

// The bucket holds at most this much of the rate and a wait never exceeds the slice, so a
// throttled transfer moves in small steps and notices pause and limit changes quickly.
inline constexpr double kBucketSeconds = 0.05;
inline constexpr double kMaxWaitSeconds = 0.02;

struct DownloadLimiter {
    std::uint64_t limit = 0;  // MiB/s, 0 = no limit
    double tokens = 0;        // bytes that may pass without waiting
    base::Clock::Instant refilled_at{};
};

// The limiter behind its mutex, shared by the job manager and every job control.
struct GuardedLimiter {
    std::mutex mutex;
    DownloadLimiter state;
};

struct LimiterGrant {
    std::uint64_t granted = 0;
    std::chrono::nanoseconds wait{0};
    bool operator==(const LimiterGrant&) const = default;
};

// One request of `requested` bytes at `now` against the bucket (caller holds the mutex).
LimiterGrant limiter_grant(DownloadLimiter& limiter, std::uint64_t requested,
                           base::Clock::Instant now);

// The stored limit text as a number: digits with one optional leading "+"; anything else,
// including the empty text and values beyond 64 bits, reads as 0.
std::uint64_t parse_download_limit(std::string_view text);

}  // namespace varuno::downloads
