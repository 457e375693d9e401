#pragma once
// The shared asynchronous runtime: a worker pool for tasks and a separate pool for
// blocking work (file system, archives, hashing, dialogs), both started on first use.

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <functional>

namespace varuno::base {

class Runtime {
public:
    Runtime(std::size_t workers, std::size_t blocking);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::thread_pool& workers() { return workers_; }
    boost::asio::thread_pool& blocking() { return blocking_; }

    // A task that throws is dropped at its boundary instead of ending the program; tasks that
    // must report an end (jobs, command replies) catch for themselves first.
    template <class F>
    void spawn(F&& f) { boost::asio::post(workers_, guarded(std::forward<F>(f))); }
    template <class F>
    void spawn_blocking(F&& f) { boost::asio::post(blocking_, guarded(std::forward<F>(f))); }

    void stop();

private:
    template <class F>
    static auto guarded(F&& f) {
        return [f = std::forward<F>(f)]() mutable {
            try {
                f();
            } catch (...) {
            }
        };
    }

    boost::asio::thread_pool workers_;
    boost::asio::thread_pool blocking_;
};

// The process-wide runtime, created the first time it is asked for.
Runtime& shared_runtime();

}  // namespace varuno::base
