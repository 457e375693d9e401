#pragma once
// The side tasks one owner starts beside its own work (start-up sweeps, a look at a host) and
// settles at its end: a task not yet begun is dropped, a running one is told to stop and waited
// for, so nothing a task does comes after its owner's end. A task must not hold its owner:
// the owner's end would then wait for itself.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace varuno::base {

class SideWork {
  public:
    SideWork();
    // Settles what is still under way (see stop_and_wait).
    ~SideWork();
    SideWork(const SideWork&) = delete;
    SideWork& operator=(const SideWork&) = delete;

    // `task` on the shared blocking pool, handed the flag that is raised once the owner ends;
    // dropped unrun when the owner ends first.
    void spawn_blocking(std::move_only_function<void(const std::atomic<bool>& stopping)> task);
    // `task` on a thread of its own, for a long outside call that would hold a pool thread;
    // `stop` is called once when the owner ends while it runs, and must make it end soon. False
    // when no thread could be made or the owner has ended: `task` did not run.
    bool spawn_thread(std::move_only_function<void()> task, std::function<void()> stop = {});
    // Raises the flag, drops the tasks not yet begun, tells the running ones to stop and waits
    // until each has ended (its thread joined). A task that ends its owner on its own thread is
    // not waited for by itself.
    void stop_and_wait();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// Raised once, by whoever ends what it marks; others wait for it.
class EndMark {
  public:
    void set();
    bool is_set() const;
    // Whether it was raised within `most`.
    bool wait_for(std::chrono::milliseconds most) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable raised_;
    bool set_ = false;
};

}  // namespace varuno::base
