#pragma once
// Scans and plans waiting in memory for the user's next step: each good for 30 minutes, at most
// eight kept; the mutex is held for one lookup, copy, insertion or removal at a time.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.hpp"

namespace varuno::official_import {

inline constexpr std::chrono::seconds kReviewLifetime{1800};
inline constexpr std::size_t kReviewsKept = 8;

// Whether a review made at `created` has lived its 30 minutes at `now` (whole seconds counted).
inline bool review_expired(base::Clock::Instant created, base::Clock::Instant now) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - created) >= kReviewLifetime;
}

// `T` has a `created` instant.
template <class T>
class ReviewStore {
  public:
    // Drops the expired reviews, then the oldest while eight remain, and keeps `value`.
    void keep(const std::string& id, T value, base::Clock::Instant now) {
        std::lock_guard lock(mutex_);
        std::erase_if(values_,
                      [&](const auto& entry) { return review_expired(entry.second.created, now); });
        while (values_.size() >= kReviewsKept) {
            auto oldest = values_.begin();
            for (auto it = values_.begin(); it != values_.end(); ++it)
                if (it->second.created < oldest->second.created) oldest = it;
            values_.erase(oldest);
        }
        values_.insert_or_assign(id, std::move(value));
    }
    std::optional<T> find(const std::string& id) const {
        std::lock_guard lock(mutex_);
        auto found = values_.find(id);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    void remove(const std::string& id) {
        std::lock_guard lock(mutex_);
        values_.erase(id);
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, T> values_;
};

}  // namespace varuno::official_import
