#pragma once
// Java stand-ins: sources under tests/fakes compiled at test time with the machine's javac.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace varuno::testing {

// Runs one of the JDK's tools; false (with its text reported) when it fails.
inline bool run_jdk_tool(const std::string& tool, std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = tool;
    spec.args = std::move(args);
    spec.in = platform::Stdio::null;
    auto run = platform::run_captured(spec, {.deadline = std::chrono::minutes(2)});
    if (!run || !run->status.success()) {
        ADD_FAILURE() << tool << ": " << (run ? run->err.bytes : run.error().message);
        return false;
    }
    return true;
}

// Compiles tests/fakes/<source> into `classes`; false (with the compiler's text reported) on failure.
inline bool compile_java_stand_in(const std::string& source, const std::filesystem::path& classes) {
    return run_jdk_tool("javac", {"-d", classes.string(), std::string(VARUNO_SOURCE_DIR) + "/tests/fakes/" + source});
}

// Packs compiled classes into a JAR, as the game's client jar is.
inline bool pack_java_stand_in(const std::filesystem::path& classes, const std::filesystem::path& jar) {
    return run_jdk_tool("jar", {"cf", jar.string(), "-C", classes.string(), "."});
}

}  // namespace varuno::testing
