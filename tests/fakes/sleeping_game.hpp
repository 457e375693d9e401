#pragma once
// A stand-in for a running game as the process table shows it: a shell that waits until it is
// killed, with the run's marker among its arguments. Its executable is the shell's canonical path.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "platform/process_table.hpp"

namespace varuno::testing {

inline const std::filesystem::path kSleepingGameProgram = "/bin/sh";

struct SleepingGame {
    platform::ChildProcess child;

    explicit SleepingGame(platform::ChildProcess c) : child(std::move(c)) {}
    SleepingGame(SleepingGame&&) = default;

    // Ends the game and reaps it, so its entry leaves the process table.
    void end() {
        if (child.reaped()) return;
        child.kill_group();
        (void)child.wait();
    }
    ~SleepingGame() { end(); }
};

inline SleepingGame start_sleeping_game(const std::string& marker) {
    platform::ProcessSpec spec;
    spec.program = kSleepingGameProgram.string();
    // A builtin read on a pipe we hold open: the shell never forks, so no copy of it carrying the
    // marker ever shows up beside it, and a builtin is not run in the shell's place.
    spec.args = {"-c", "read line", marker};
    spec.in = platform::Stdio::pipe;
    spec.out = spec.err = platform::Stdio::null;
    auto child = platform::ChildProcess::spawn(spec);
    if (!child) ADD_FAILURE() << child.error().message;
    // The spawn returns once the child has replaced its image, which can be before the new
    // image's arguments are readable from the process table.
    SleepingGame game(std::move(child.value()));
    for (int i = 0; i < 500; ++i) {
        auto process = platform::read_process(game.child.pid(), true);
        if (process && std::ranges::find(process->arguments, marker) != process->arguments.end()) return game;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the stand-in game never showed its marker";
    return game;
}

}  // namespace varuno::testing
