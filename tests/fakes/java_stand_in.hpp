#pragma once
// Java stand-ins: sources under tests/fakes compiled at test time with the machine's javac.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.hpp"

namespace varuno::testing {

// Compiles tests/fakes/<source> into `classes`; false (with the compiler's text reported) on failure.
inline bool compile_java_stand_in(const std::string& source, const std::filesystem::path& classes) {
    platform::ProcessSpec spec;
    spec.program = "javac";
    spec.args = {"-d", classes.string(), std::string(VARUNO_SOURCE_DIR) + "/tests/fakes/" + source};
    spec.in = platform::Stdio::null;
    auto run = platform::run_captured(spec, {.deadline = std::chrono::minutes(2)});
    if (!run || !run->status.success()) {
        ADD_FAILURE() << "javac: " << (run ? run->err.bytes : run.error().message);
        return false;
    }
    return true;
}

}  // namespace varuno::testing
