#pragma once
// The shared asynchronous runtime: a worker pool for tasks and a separate pool for
// blocking work (file system, archives, hashing, dialogs), both started on first use.

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varuno::base {

// Threads for blocking work, started only when every one already started is busy, up to
// `limit`: most sessions need a few of them, and every idle thread costs its stack and
// thread-local blocks. A started thread stays for the next task.
class BlockingPool {
public:
    explicit BlockingPool(std::size_t limit);
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    void post(std::move_only_function<void()> task);
    // Tasks not yet begun are dropped; those running finish; then every thread is joined.
    void stop();
    std::size_t threads_started();

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::move_only_function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    const std::size_t limit_;
    bool stopped_ = false;
};

class Runtime {
public:
    Runtime(std::size_t workers, std::size_t blocking);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::thread_pool& workers() { return workers_; }
    BlockingPool& blocking() { return blocking_; }

    // A task that throws is dropped at its boundary instead of ending the program; tasks that
    // must report an end (jobs, command replies) catch for themselves first.
    template <class F>
    void spawn(F&& f) { boost::asio::post(workers_, guarded(std::forward<F>(f))); }
    template <class F>
    void spawn_blocking(F&& f) { blocking_.post(guarded(std::forward<F>(f))); }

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
    BlockingPool blocking_;
};

// The process-wide runtime, created the first time it is asked for.
Runtime& shared_runtime();

}  // namespace varuno::base
