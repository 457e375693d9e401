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
using CatalogFetch = std::function<Result<T>(const CatalogClient& client)>;

// `command` is the command's own client: cancelling its handle (when it has one) answers the
// cancel sentence at once and stops both transfers. Each fetch gets a copy with the pair's handle.
template <class A, class B>
Result<std::pair<A, B>> join_catalog_requests(const CatalogClient& command, CatalogFetch<A> first,
                                              CatalogFetch<B> second) {
    struct Joined {
        std::mutex m;
        std::condition_variable cv;
        std::optional<Result<A>> a;
        std::optional<Result<B>> b;
        std::optional<Failure> failure;  // the first one
    };
    auto pair = std::make_shared<CatalogCancel>();
    auto joined = std::make_shared<Joined>();
    CatalogClient client = command;
    client.cancel = pair;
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
    auto work = [client, joined, settle, first = std::move(first),
                 second = std::move(second)]() -> Result<std::pair<A, B>> {
        base::shared_runtime().spawn_blocking(
            [client, joined, settle, first] { settle(joined->a, first(client)); });
        settle(joined->b, second(client));
        std::unique_lock lock(joined->m);
        joined->cv.wait(lock, [&] { return joined->a.has_value(); });
        if (joined->failure) return std::unexpected(*joined->failure);
        return std::pair<A, B>(std::move(**joined->a), std::move(**joined->b));
    };
    auto answer = run_cancellable<std::pair<A, B>>(command.cancel, std::move(work));
    if (!answer && command.cancel && command.cancel->cancelled()) pair->cancel();
    return answer;
}

}  // namespace varuno::catalog
