#pragma once
// Java stand-ins: sources under tests/fakes compiled at test time with the machine's javac.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/stand_in_build.hpp"
#include "platform/process.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

// Compiles tests/fakes/<source> into `classes`; false (with the compiler's text reported) on
// failure.
inline bool compile_java_stand_in(const std::string& source, const std::filesystem::path& classes) {
    auto built = compile_stand_in(source, classes);
    if (!built) ADD_FAILURE() << built.error().message;
    return built.has_value();
}

// How a shim stand-in starts the Java it chose.
struct ShimWay {
    bool relay = false;                // as its child, waited for (else it becomes the Java)
    std::filesystem::path versions{};  // pins by .java-version name <versions>/<name>/bin/java
};

// A version manager's compiled shim (tests/fakes/java/java_shim.c) at `path`, running the java
// that the file `setting` names; false (with the compiler's text reported) on failure.
inline bool compile_java_shim(const std::filesystem::path& path, const std::filesystem::path& setting,
                              const ShimWay& way = {}) {
    std::filesystem::create_directories(path.parent_path());
    std::vector<std::string> defines{"SHIM_SETTING=\"" + setting.string() + "\""};
    if (way.relay) defines.push_back("SHIM_RELAY");
    if (!way.versions.empty()) defines.push_back("SHIM_VERSIONS=\"" + way.versions.string() + "\"");
    auto built = compile_c_stand_in("java/java_shim.c", path, defines);
    if (!built) ADD_FAILURE() << built.error().message;
    return built.has_value();
}

// The same shim as a "#!" script: the pin walked up to from the working folder, else the setting.
inline std::filesystem::path write_script_shim(const std::filesystem::path& path,
                                               const std::filesystem::path& setting,
                                               const std::filesystem::path& versions) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, "#!/bin/sh\n"
                     "java=$(cat '" + setting.string() + "')\n"
                     "d=$PWD\n"
                     "while :; do\n"
                     "  if [ -f \"$d/.java-version\" ]; then\n"
                     "    java='" + versions.string() + "'/$(cat \"$d/.java-version\")/bin/java; break\n"
                     "  fi\n"
                     "  [ \"$d\" = / ] && break\n"
                     "  d=$(dirname \"$d\")\n"
                     "done\n"
                     "exec \"$java\" \"$@\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Packs compiled classes into a JAR, as the game's client jar is.
inline bool pack_java_stand_in(const std::filesystem::path& classes,
                               const std::filesystem::path& jar) {
    auto packed = pack_stand_in(classes, jar);
    if (!packed) ADD_FAILURE() << packed.error().message;
    return packed.has_value();
}

// The stand-in game compiled into <dir>/classes and packed as <dir>/client.jar; the jar's bytes
// (empty, with the failure reported, when the JDK refused).
inline std::string build_stand_in_game(const std::filesystem::path& dir) {
    const std::filesystem::path classes = dir / "classes";
    std::filesystem::create_directories(classes);
    if (!compile_java_stand_in("game/FakeGame.java", classes) ||
        !pack_java_stand_in(classes, dir / "client.jar"))
        return {};
    return read_file(dir / "client.jar");
}

// The line a Java stand-in adds to its notes file for each run: its arguments.
inline std::string note_run_line(const std::filesystem::path& runs) {
    return "echo \"$*\" >> '" + runs.string() + "'\n";
}

// The executable stand-in (tests/fakes/java/elf_java.cpp) at `path`, doing what `config` says: a
// fresh file (folders made), put in place by a rename.
inline std::filesystem::path write_stand_in_elf(const std::filesystem::path& path,
                                                const std::string& config) {
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path fresh = path.string() + ".fresh";
    write_file(fresh, read_file(VARUNO_ELF_JAVA) + "\n--varuno-stand-in--\n" + config);
    ::chmod(fresh.c_str(), 0755);
    std::filesystem::rename(fresh, path);
    return path;
}

// What the machine's java says when asked what it is (empty when it could not be asked).
inline const std::string& machine_java_properties() {
    static const std::string text = [] {
        platform::ProcessSpec spec;
        spec.program = "java";
        spec.args = {"-XshowSettings:properties", "-version"};
        spec.in = platform::Stdio::null;
        auto run = platform::run_captured(spec, {.deadline = std::chrono::minutes(1)});
        return run && run->status.success() ? run->err.bytes : std::string();
    }();
    return text;
}

// A java at `path` that notes each run in `runs` and answers the probe as the machine's java
// does, then runs the machine's java for anything else, so the game starts through it as through
// any runtime. An executable file, not a script (tests/fakes/java/elf_java.cpp), that answers
// itself, as a runtime's launcher is.
inline std::filesystem::path write_noting_java(const std::filesystem::path& path,
                                               const std::filesystem::path& runs) {
    return write_stand_in_elf(path,
                              "runs=" + runs.string() + "\ngame=java\n--\n" + machine_java_properties());
}

// The same as a "#!" script, as a version manager's shim is one: asked what it is every time.
inline std::filesystem::path write_noting_script_java(const std::filesystem::path& path,
                                                      const std::filesystem::path& runs) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, "#!/bin/sh\n" + note_run_line(runs) + "exec java \"$@\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// How many of the noted runs asked the runtime what it is.
inline std::size_t probe_runs(const std::filesystem::path& runs) {
    if (!std::filesystem::exists(runs)) return 0;
    std::istringstream notes(read_file(runs));
    std::size_t probes = 0;
    for (std::string line; std::getline(notes, line);)
        probes += line == "-XshowSettings:properties -version";
    return probes;
}

}  // namespace varuno::testing
