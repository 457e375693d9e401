// The server registry: console buffers, state lines, activity and the restart set.
#include "servers/registry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace varuno::servers;

TEST(ServerRegistry, ConsoleKeepsTheLast300LinesAndPublishesEachWithTheState) {
    ServerRegistry registry;
    auto receiver = registry.lines().subscribe();
    registry.push_console_line("s", "line 1");
    auto first = receiver.try_recv();
    ASSERT_TRUE(first.value);
    EXPECT_EQ(first.value->server_id, "s");
    EXPECT_EQ(first.value->status, "stopped");
    EXPECT_EQ(first.value->line, "line 1");
    for (int n = 2; n <= 301; ++n) registry.push_console_line("s", "line " + std::to_string(n));
    auto lines = registry.console_lines("s");
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "line 2");
    EXPECT_EQ(lines.back(), "line 301");
    EXPECT_TRUE(registry.console_lines("other").empty());
}

TEST(ServerRegistry, EveryStateChangeAddsItsLineEvenWhenUnchanged) {
    ServerRegistry registry;
    registry.set_server_state("s", "running");
    registry.set_server_state("s", "running");
    EXPECT_EQ(
        registry.console_lines("s"),
        (std::vector<std::string>{"[Varuno] 서버 상태: running", "[Varuno] 서버 상태: running"}));
    EXPECT_EQ(registry.state_of("s"), "running");
    EXPECT_EQ(registry.state_of("never"), std::nullopt);
}

TEST(ServerRegistry, ActivityAndTheRestartSet) {
    ServerRegistry registry;
    EXPECT_FALSE(registry.any_server_active());
    for (const char* state : {"queued", "installing", "starting", "running", "stopping"}) {
        registry.set_server_state("s", state);
        EXPECT_TRUE(registry.server_state("s")) << state;
        EXPECT_TRUE(registry.any_server_active()) << state;
    }
    for (const char* state : {"stopped", "failed"}) {
        registry.set_server_state("s", state);
        EXPECT_FALSE(registry.server_state("s")) << state;
        EXPECT_FALSE(registry.any_server_active()) << state;
    }
    EXPECT_EQ(registry.check_restartable("s").error().message, kNotRestartableSentence);
    registry.set_server_state("s", "running");
    EXPECT_TRUE(registry.check_restartable("s"));
    EXPECT_FALSE(registry.check_restartable("s"));
    // A server in the restart set is busy even after it stopped.
    registry.set_server_state("s", "stopped");
    EXPECT_TRUE(registry.server_state("s"));
    EXPECT_TRUE(registry.any_server_active());
    registry.end_restart("s");
    EXPECT_FALSE(registry.any_server_active());
    EXPECT_EQ(registry.states(), (std::map<std::string, std::string>{{"s", "stopped"}}));
}

// Output readers, state setters, the console command and the window's copies all meet here.
TEST(ServerRegistry, ConcurrentWritersAndReadersKeepEveryBufferConsistent) {
    ServerRegistry registry;
    auto receiver = registry.lines().subscribe();
    constexpr int kRounds = 2000;
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kRounds; ++n) registry.push_console_line("s", std::to_string(t));
        });
    threads.emplace_back([&] {
        for (int n = 0; n < kRounds; ++n) {
            registry.set_server_state("s", n % 2 ? "running" : "stopped");
            (void)registry.check_restartable("s");
            registry.end_restart("s");
        }
    });
    std::thread reader([&] {
        while (!done) {
            auto lines = registry.console_lines("s");
            EXPECT_LE(lines.size(), kConsoleLineLimit);
            (void)registry.any_server_active();
            (void)registry.states();
            (void)receiver.try_recv();
        }
    });
    for (auto& thread : threads) thread.join();
    done = true;
    reader.join();
    EXPECT_EQ(registry.console_lines("s").size(), kConsoleLineLimit);
    EXPECT_EQ(registry.state_of("s"), "running");
}
