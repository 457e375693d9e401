#include "downloads/limiter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace varuno::downloads {

namespace {
constexpr double kBytesPerMib = 1024.0 * 1024.0;
}

LimiterGrant limiter_grant(DownloadLimiter& limiter, std::uint64_t requested,
                           base::Clock::Instant now) {
    if (limiter.limit == 0) return {requested, std::chrono::nanoseconds(0)};
    const double rate = static_cast<double>(limiter.limit) * kBytesPerMib;
    const double elapsed = now > limiter.refilled_at
                               ? std::chrono::duration<double>(now - limiter.refilled_at).count()
                               : 0.0;
    limiter.refilled_at = now;
    limiter.tokens = std::min(limiter.tokens + elapsed * rate, kBucketSeconds * rate);

    const double whole = std::floor(limiter.tokens);
    const std::uint64_t available = whole > 0 ? static_cast<std::uint64_t>(whole) : 0;
    const std::uint64_t granted = std::min(requested, available);
    limiter.tokens -= static_cast<double>(granted);

    const double wait = std::min(static_cast<double>(requested - granted) / rate, kMaxWaitSeconds);
    return {granted, std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::duration<double>(wait))};
}

std::uint64_t parse_download_limit(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

}  // namespace varuno::downloads
