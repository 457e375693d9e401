#pragma once
// A stand-in for a running game as the process table shows it: a shell that waits until it is
// killed, with the run's marker among its arguments. Its executable is the shell's canonical path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.hpp"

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
    // The loop keeps the shell itself alive (a lone command would be run in its place).
    spec.args = {"-c", "while :; do sleep 1; done", marker};
    spec.in = spec.out = spec.err = platform::Stdio::null;
    auto child = platform::ChildProcess::spawn(spec);
    if (!child) ADD_FAILURE() << child.error().message;
    return SleepingGame(std::move(child.value()));
}

}  // namespace varuno::testing
