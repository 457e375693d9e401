#pragma once
// Two catalog requests of one command at the same time: the answer waits for both, and the
// first failure ends it and stops the other request's transfer.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/result.hpp"
#include "base/runtime.hpp"
#include "catalog/catalog_client.hpp"

namespace varuno::catalog {

template <class T>
using CatalogRequest = std::function<Result<T>(const CatalogCancelPtr& cancel)>;

// `outer` is the command's own handle (none: not cancellable): cancelling it answers the cancel
// sentence at once and stops both transfers. Each request gets the pair's handle.
template <class A, class B>
Result<std::pair<A, B>> join_catalog_requests(const CatalogCancelPtr& outer,
                                              CatalogRequest<A> first, CatalogRequest<B> second) {
    struct Joined {
        std::mutex m;
        std::condition_variable cv;
        std::optional<Result<A>> a;
        std::optional<Result<B>> b;
        std::optional<Failure> failure;  // the first one
    };
    auto pair = std::make_shared<CatalogCancel>();
    auto joined = std::make_shared<Joined>();
    const auto settle = [pair, joined](auto& slot, auto result) {
        const bool failed = !result;
        {
            std::lock_guard lock(joined->m);
            if (failed && !joined->failure) joined->failure = result.error();
            slot = std::move(result);
        }
        if (failed) pair->cancel();
        joined->cv.notify_all();
    };
    auto work = [pair, joined, settle, first = std::move(first),
                 second = std::move(second)]() -> Result<std::pair<A, B>> {
        base::shared_runtime().spawn_blocking(
            [pair, joined, settle, first] { settle(joined->a, first(pair)); });
        settle(joined->b, second(pair));
        std::unique_lock lock(joined->m);
        joined->cv.wait(lock, [&] { return joined->a.has_value(); });
        if (joined->failure) return std::unexpected(*joined->failure);
        return std::pair<A, B>(std::move(**joined->a), std::move(**joined->b));
    };
    auto answer = run_cancellable<std::pair<A, B>>(outer, std::move(work));
    if (!answer && outer && outer->cancelled()) pair->cancel();
    return answer;
}

}  // namespace varuno::catalog
