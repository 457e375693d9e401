#pragma once
// Stand-ins built from their sources under tests/fakes with the machine's javac and jar, or its C
// compiler. Free of the test framework, so the benchmarks build them too.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/process.hpp"

namespace varuno::testing {

// Runs one of the JDK's tools or the C compiler; its failure carries the tool's own text.
inline Status run_build_tool(const std::string& tool, std::vector<std::string> args) {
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
    return run_build_tool("javac", {"-d", classes.string(),
                                  std::string(VARUNO_SOURCE_DIR) + "/tests/fakes/" + source});
}

// Packs compiled classes into a JAR, as the game's client jar is.
inline Status pack_stand_in(const std::filesystem::path& classes,
                            const std::filesystem::path& jar) {
    return run_build_tool("jar", {"cf", jar.string(), "-C", classes.string(), "."});
}

// Compiles the C program tests/fakes/<source> into the executable `output`, each of `defines`
// ("NAME=value") given to it as the compiler's -D does.
inline Status compile_c_stand_in(const std::string& source, const std::filesystem::path& output,
                                 const std::vector<std::string>& defines = {}) {
    std::vector<std::string> args{"-O", "-o", output.string()};
    for (const std::string& define : defines) args.push_back("-D" + define);
    args.push_back(std::string(VARUNO_SOURCE_DIR) + "/tests/fakes/" + source);
    return run_build_tool("cc", std::move(args));
}

}  // namespace varuno::testing
