// The side work an owner settles at its end: after stop_and_wait nothing of it runs, whatever
// was begun, queued or on a thread of its own, and an owner ended from one of its own tasks
// does not wait for itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "base/side_work.hpp"

using namespace varuno::base;
using namespace std::chrono_literals;

namespace {

// Counts what ran and whether anything ran after the owner's end.
struct Tally {
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
    std::atomic<bool> owner_gone{false};
    std::atomic<bool> after_end{false};

    void step() {
        if (owner_gone.load()) after_end = true;
    }
};

// Many pool tasks and threads, ended while some are queued, some run and some are done: the
// end returns only once every begun task has ended, and no task begins after it.
TEST(SideWork, NothingRunsAfterTheOwnersEnd) {
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        auto tally = std::make_shared<Tally>();
        std::optional<SideWork> work(std::in_place);
        for (int i = 0; i < 20; ++i) {
            work->spawn_blocking([tally](const std::atomic<bool>& stopping) {
                tally->step();
                ++tally->begun;
                for (int slice = 0; slice < 20 && !stopping.load(); ++slice) std::this_thread::sleep_for(1ms);
                tally->step();
                ++tally->ended;
            });
        }
        auto stop = std::make_shared<std::atomic<bool>>(false);
        ASSERT_TRUE(work->spawn_thread(
            [tally, stop] {
                tally->step();
                ++tally->begun;
                while (!stop->load()) std::this_thread::sleep_for(1ms);
                tally->step();
                ++tally->ended;
            },
            [stop] { *stop = true; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        work->stop_and_wait();
        tally->owner_gone = true;
        EXPECT_EQ(tally->begun.load(), tally->ended.load());
        // A task that was still queued is dropped: it never begins.
        work.reset();
        std::this_thread::sleep_for(5ms);
        EXPECT_FALSE(tally->after_end.load());
        EXPECT_EQ(tally->begun.load(), tally->ended.load());
    }
}

// Once ended, the owner starts nothing more.
TEST(SideWork, AnEndedOwnerStartsNothing) {
    SideWork work;
    work.stop_and_wait();
    std::atomic<bool> ran{false};
    EXPECT_FALSE(work.spawn_thread([&] { ran = true; }));
    work.spawn_blocking([&](const std::atomic<bool>&) { ran = true; });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ran.load());
}

// The owner's last reference dropped by its own task: its end settles the others and does not
// wait for the task it runs on.
TEST(SideWork, AnOwnerEndedOnItsOwnTaskDoesNotWaitForIt) {
    auto work = std::make_shared<SideWork>();
    auto other_stopped = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(work->spawn_thread([other_stopped] {
        while (!other_stopped->load()) std::this_thread::sleep_for(1ms);
    }, [other_stopped] { *other_stopped = true; }));
    auto released = std::make_shared<EndMark>();
    auto done = std::make_shared<EndMark>();
    auto* held = new std::shared_ptr<SideWork>(work);
    ASSERT_TRUE(work->spawn_thread([held, released, done] {
        ASSERT_TRUE(released->wait_for(10s));
        delete held;  // the last reference: the owner ends here
        done->set();
    }));
    work.reset();
    released->set();
    EXPECT_TRUE(done->wait_for(10s));
    EXPECT_TRUE(other_stopped->load());
}

}  // namespace
