#pragma once
// Stand-ins for a Java executable: shell scripts that print a runtime's property listing on
// standard error, as `java -XshowSettings:properties -version` does, and exit with a chosen code.
// A script called with other arguments fails, so a wrong probe command shows.

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/java_stand_in.hpp"
#include "support/testing.hpp"

namespace varuno::java::test {

inline std::string properties(const std::string& version, const std::string& arch = "amd64") {
    // java.version.date comes first: its name begins with java.version but is another key.
    return fmt::format(
        "Property settings:\n    file.encoding = UTF-8\n    java.home = /opt/fake\n"
        "    java.version.date = 2024-01-16\n    java.version = {0}\n    os.arch = {1}\n"
        "    os.name = Linux\n\nopenjdk version \"{0}\"\n",
        version, arch);
}

// Writes an executable script at `path` (its folders made) printing `stderr_text`.
inline std::filesystem::path write_fake_java(const std::filesystem::path& path, const std::string& stderr_text,
                                             int exit_code = 0, const std::string& extra = {}) {
    std::filesystem::create_directories(path.parent_path());
    varuno::testing::write_file(
        path, "#!/bin/sh\n"
              "[ \"$#\" = 2 ] && [ \"$1\" = -XshowSettings:properties ] && [ \"$2\" = -version ] || exit 99\n" +
                  extra + "cat >&2 <<'VARUNO_END'\n" + stderr_text + "VARUNO_END\nexit " +
                  std::to_string(exit_code) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// What an executable stand-in (an ELF file, not a script) at `path` does; see
// tests/fakes/java/elf_java.cpp. Each is a fresh file, put in place by a rename.
struct ElfJava {
    std::string stderr_text{};
    std::filesystem::path runs{};     // noted runs, none when empty
    std::filesystem::path fail_if{};  // fails while this exists
};
// It has its runtime's libjvm.so loaded while it answers, from the home it reports (the jre folder
// beside its bin for a Java 8 text), as a JVM does.
inline std::filesystem::path write_elf_java(const std::filesystem::path& path, const ElfJava& java) {
    std::filesystem::path home = path.parent_path().parent_path();
    std::filesystem::path library = home / "lib" / "server" / "libjvm.so";
    if (java.stderr_text.find("java.version = 1.8") != std::string::npos)
        library = home / "jre" / "lib" / "amd64" / "server" / "libjvm.so";
    std::filesystem::create_directories(library.parent_path());
    varuno::testing::write_file(library, "not a library, only mapped");
    std::string config = "jvm=" + library.string() + "\n";
    if (!java.runs.empty()) config += "runs=" + java.runs.string() + "\n";
    if (!java.fail_if.empty()) config += "fail-if=" + java.fail_if.string() + "\n";
    return varuno::testing::write_stand_in_elf(path, config + "--\n" + java.stderr_text);
}

// Java 17 and 25 stand-ins under `versions`, and a version manager's shim of each kind (relaying
// to the Java as its child, becoming it, a script) at <folder>/<kind>/<name>: each runs the Java
// the pin of the folder it starts in names (<versions>/<pin>/bin/java), else the one `setting`
// names.
struct PinnedShims {
    std::filesystem::path java17, java25;
    std::vector<std::filesystem::path> shims;
};
inline PinnedShims pinned_shims(const std::filesystem::path& versions, const std::filesystem::path& setting,
                                const std::filesystem::path& folder, const std::filesystem::path& name) {
    PinnedShims made{write_elf_java(versions / "17" / "bin" / "java", {properties("17.0.1")}),
                     write_elf_java(versions / "25" / "bin" / "java", {properties("25.0.1")}),
                     {folder / "relay" / name, folder / "shim" / name}};
    EXPECT_TRUE(varuno::testing::compile_java_shim(made.shims[0], setting, {true, versions}));
    EXPECT_TRUE(varuno::testing::compile_java_shim(made.shims[1], setting, {false, versions}));
    made.shims.push_back(varuno::testing::write_script_shim(folder / "script" / name, setting, versions));
    return made;
}

// A runtime folder <root>/<name> holding bin/java.
inline std::filesystem::path fake_jdk(const std::filesystem::path& root, const std::string& name,
                                      const std::string& version, const std::string& arch = "amd64") {
    return write_fake_java(root / name / "bin" / "java", properties(version, arch));
}

}  // namespace varuno::java::test
