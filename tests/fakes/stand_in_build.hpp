#pragma once
// Java stand-ins built from their sources under tests/fakes with the machine's javac and jar.
// Free of the test framework, so the benchmarks build them too.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/process.hpp"

namespace varuno::testing {

// Runs one of the JDK's tools; its failure carries the tool's own text.
inline Status run_jdk_tool(const std::string& tool, std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = tool;
    spec.args = std::move(args);
    spec.in = platform::Stdio::null;
    VARUNO_TRY(run, platform::run_captured(spec, {.deadline = std::chrono::minutes(2)}));
    if (!run.status.success()) return fail(tool + ": " + run.err.bytes);
    return {};
}

// Compiles tests/fakes/<source> into `classes`.
inline Status compile_stand_in(const std::string& source, const std::filesystem::path& classes) {
    return run_jdk_tool("javac", {"-d", classes.string(),
                                  std::string(VARUNO_SOURCE_DIR) + "/tests/fakes/" + source});
}

// Packs compiled classes into a JAR, as the game's client jar is.
inline Status pack_stand_in(const std::filesystem::path& classes,
                            const std::filesystem::path& jar) {
    return run_jdk_tool("jar", {"cf", jar.string(), "-C", classes.string(), "."});
}

}  // namespace varuno::testing
