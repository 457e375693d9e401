#pragma once
// Many small blocking steps (syncs, checks of files) run on a few threads at once, so their
// waits on the disk overlap; the first failure is the answer.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varuno::base {

// `step(i)` for every i below `count`, on this thread and up to `threads - 1` helpers beside it
// (fewer where the system gives fewer threads). Every step runs; the first failure is answered.
template <class Step>
Status each_side_by_side(std::size_t count, std::size_t threads, const Step& step) {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::optional<Failure> first_failure;
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            Status done = step(i);
            if (done) continue;
            std::lock_guard lock(mutex);
            if (!first_failure) first_failure = std::move(done).error();
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < std::min(threads, count); ++i) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer helpers; this thread does the rest
            }
        }
        work();
    }
    if (first_failure) return std::unexpected(std::move(*first_failure));
    return {};
}

}  // namespace varuno::base
