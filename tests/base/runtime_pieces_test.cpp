#include <gtest/gtest.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/broadcast.hpp"
#include "base/clock.hpp"
#include "base/permit_lock.hpp"
#include "base/runtime.hpp"

using namespace varuno::base;
using namespace std::chrono_literals;

namespace {

std::vector<int> drain(BroadcastReceiver<int>& rx, std::uint64_t* skipped = nullptr) {
    std::vector<int> got;
    for (;;) {
        auto r = rx.try_recv();
        if (r.status == RecvStatus::value)
            got.push_back(*r.value);
        else if (r.status == RecvStatus::lagged && skipped)
            *skipped += r.skipped;
        else if (r.status != RecvStatus::lagged)
            return got;
    }
}

TEST(Broadcast, EachReceiverSeesWhatWasSentAfterItSubscribedInOrder) {
    BroadcastChannel<int> channel(8);
    EXPECT_EQ(channel.send(0), 0u);  // nobody listening: dropped, not an error
    auto early = channel.subscribe();
    channel.send(1);
    auto late = channel.subscribe();
    EXPECT_EQ(channel.send(2), 2u);
    channel.send(3);
    EXPECT_EQ(drain(early), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(drain(late), (std::vector<int>{2, 3}));
    EXPECT_EQ(early.try_recv().status, RecvStatus::empty);

    channel.send(4);
    channel.close();
    EXPECT_EQ(*early.recv().value, 4);  // what was sent before the close is still read
    EXPECT_EQ(early.recv().status, RecvStatus::closed);
}

TEST(Broadcast, SlowReceiverLagsAndSkipsWithoutHoldingBackSendersOrOthers) {
    BroadcastChannel<int> channel(4);
    auto slow = channel.subscribe();
    auto fast = channel.subscribe();
    std::vector<int> fast_got;
    for (int i = 0; i < 10; ++i) {
        channel.send(i);  // never waits, however far `slow` falls behind
        fast_got.push_back(*fast.try_recv().value);
    }
    EXPECT_EQ(fast_got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    auto lag = slow.try_recv();
    ASSERT_EQ(lag.status, RecvStatus::lagged);
    EXPECT_EQ(lag.skipped, 6u);
    EXPECT_EQ(drain(slow), (std::vector<int>{6, 7, 8, 9}));  // the newest `capacity` values
}

TEST(Broadcast, BlockingReceiveWakesOnSend) {
    BroadcastChannel<int> channel(2);
    auto rx = channel.subscribe();
    EXPECT_EQ(rx.try_recv().status, RecvStatus::empty);
    std::thread sender([&] { channel.send(7); });
    auto r = rx.recv();
    sender.join();
    ASSERT_EQ(r.status, RecvStatus::value);
    EXPECT_EQ(*r.value, 7);
}

TEST(Broadcast, ReceiverOutlivingItsChannelReadsTheRestThenDetaches) {
    std::optional<BroadcastReceiver<int>> rx;
    {
        BroadcastChannel<int> channel(2);
        rx = channel.subscribe();
        channel.send(5);
    }
    EXPECT_EQ(*rx->try_recv().value, 5);
    EXPECT_EQ(rx->recv().status, RecvStatus::closed);
    rx.reset();  // the last holder frees the state; the sanitizer runs see any touch after that
}

TEST(PermitLock, OnePermitReleasedByItsOwnerOnly) {
    auto lock = PermitLock::create();
    auto first = lock->try_acquire();
    ASSERT_TRUE(first);
    EXPECT_FALSE(lock->try_acquire());

    Permit moved = std::move(*first);  // moving does not release
    EXPECT_FALSE(first->held());
    EXPECT_FALSE(lock->try_acquire());
    first.reset();
    EXPECT_TRUE(lock->is_held());

    { Permit gone = std::move(moved); }  // destroyed: released
    EXPECT_FALSE(lock->is_held());
    auto again = lock->try_acquire();
    ASSERT_TRUE(again);
    again->release();
    EXPECT_FALSE(lock->is_held());
}

TEST(PermitLock, PermitKeepsTheLockAliveInDetachedWork) {
    std::weak_ptr<PermitLock> weak;
    Permit permit;
    {
        auto lock = PermitLock::create();
        weak = lock;
        permit = std::move(*lock->try_acquire());
    }
    EXPECT_FALSE(weak.expired());
    permit.release();
    EXPECT_TRUE(weak.expired());
}

TEST(PermitLock, WaitersAreServedInOrder) {
    boost::asio::thread_pool pool(2);
    auto lock = PermitLock::create();
    auto held = lock->try_acquire();

    std::mutex m;
    std::vector<int> order;
    std::vector<std::future<void>> done;
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_shared<std::promise<void>>();
        done.push_back(p->get_future());
        lock->async_acquire(boost::asio::bind_executor(pool, [&, i, p](Permit permit) {
            {
                std::lock_guard g(m);
                order.push_back(i);
            }
            permit.release();  // hands on to the next waiter
            p->set_value();
        }));
    }
    held.reset();
    for (auto& f : done) f.get();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    // A thread that waits gets the permit once the asynchronous holder lets it go.
    Permit async_permit = lock->async_acquire(boost::asio::use_future).get();
    std::thread waiter([&] { Permit p = lock->acquire(); });
    async_permit.release();
    waiter.join();
    EXPECT_FALSE(lock->is_held());
    pool.join();
}

TEST(PermitLock, ReleaseHandsStraightToTheWaiter) {
    auto lock = PermitLock::create();
    auto held = lock->try_acquire();
    std::optional<Permit> got;
    boost::asio::thread_pool pool(1);
    auto f = lock->async_acquire(boost::asio::bind_executor(pool, boost::asio::use_future));
    held.reset();
    // The permit now belongs to the queued waiter, never free in between.
    EXPECT_FALSE(lock->try_acquire());
    got = f.get();
    EXPECT_TRUE(got->held());
    got.reset();
    EXPECT_TRUE(lock->try_acquire());
    pool.join();
}

TEST(FakeClock, SleepsMoveTimeAndRunTheHookWithoutWaiting) {
    FakeClock clock;
    const auto start = clock.now();
    const auto wall = clock.system_now();
    int calls = 0;
    clock.set_sleep_hook([&](Clock::Duration d) {
        ++calls;
        EXPECT_EQ(d, 100ms);
    });
    clock.sleep_for(100ms);
    clock.sleep_for(100ms);
    clock.advance(5s);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(clock.now() - start, 5200ms);
    EXPECT_EQ(clock.system_now() - wall, 5200ms);
    EXPECT_EQ(clock.sleeps(), (std::vector<Clock::Duration>{100ms, 100ms}));
}

// A task that throws is dropped at its boundary; the pool's threads and the program go on.
TEST(Runtime, ATaskThatThrowsEndsOnlyItself) {
    Runtime runtime(1, 1);
    runtime.spawn_blocking([] { throw std::runtime_error("boom"); });
    runtime.spawn([] { throw 7; });
    std::promise<void> blocking, worker;
    runtime.spawn_blocking([&] { blocking.set_value(); });
    runtime.spawn([&] { worker.set_value(); });
    blocking.get_future().get();
    worker.get_future().get();
}

// The threads this process runs now, as the kernel counts them.
long process_threads() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:")) return std::stol(line.substr(8));
    return -1;
}

// Blocking threads start only when the tasks need them, and as many run at once as the limit
// allows, no more: the last task waits for a thread that is free again.
TEST(Runtime, BlockingThreadsStartAsTasksNeedThemUpToTheLimit) {
    constexpr std::size_t kLimit = 4;
    std::thread([] {}).join();  // a sanitizer starts its own thread with the first one
    long before = process_threads();
    Runtime runtime(1, kLimit);
    EXPECT_EQ(process_threads(), before + 1);  // the one worker
    EXPECT_EQ(runtime.blocking().threads_started(), 0u);

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0, most = 0, done = 0;
    bool release = false;
    for (std::size_t i = 0; i < kLimit + 1; ++i)
        runtime.spawn_blocking([&] {
            std::unique_lock lock(mutex);
            most = std::max(most, ++running);
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            --running;
            ++done;
            changed.notify_all();
        });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return running == kLimit; });
        release = true;
        changed.notify_all();
        changed.wait(lock, [&] { return done == kLimit + 1; });
    }
    EXPECT_EQ(most, kLimit);
    EXPECT_EQ(runtime.blocking().threads_started(), kLimit);
}

}  // namespace
