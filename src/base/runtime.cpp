#include "base/runtime.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace varuno::base {

namespace {
constexpr std::size_t kMinWorkers = 4;
constexpr std::size_t kBlockingThreads = 32;
}  // namespace

BlockingPool::BlockingPool(std::size_t limit) : limit_(limit) {}

BlockingPool::~BlockingPool() { stop(); }

void BlockingPool::post(std::move_only_function<void()> task) {
    std::unique_lock lock(mutex_);
    if (stopped_) return;
    queue_.push_back(std::move(task));
    // Each queued task has a waiting thread to take it, or a new one while the limit allows.
    if (queue_.size() > idle_ && threads_.size() < limit_) {
        // As the worker pool's threads do, these take no signals: they stay with the main loop.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            // Without a new thread the task waits for a busy one; with none at all, it cannot run.
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            if (threads_.empty()) {
                auto undone = std::move(queue_.back());
                queue_.pop_back();
                lock.unlock();
                throw;
            }
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    ready_.notify_one();
}

void BlockingPool::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
        --idle_;
        if (stopped_) return;
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // what the task held is released outside the lock
        lock.lock();
    }
}

void BlockingPool::stop() {
    std::vector<std::thread> threads;
    std::deque<std::move_only_function<void()>> dropped;  // destroyed outside the lock
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped.swap(queue_);
        threads.swap(threads_);
    }
    ready_.notify_all();
    for (std::thread& thread : threads)
        if (thread.get_id() != std::this_thread::get_id()) thread.join();
        else thread.detach();
}

std::size_t BlockingPool::threads_started() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

Runtime::Runtime(std::size_t workers, std::size_t blocking) : workers_(workers), blocking_(blocking) {}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
    workers_.stop();
    blocking_.stop();
    workers_.join();
}

Runtime& shared_runtime() {
    // Leaked on purpose: detached tasks may still run while static destructors do.
    static Runtime* runtime = new Runtime(
        std::max<std::size_t>(kMinWorkers, std::thread::hardware_concurrency()), kBlockingThreads);
    return *runtime;
}

}  // namespace varuno::base
