#pragma once
// Stand-ins for a Java executable: shell scripts that print a runtime's property listing on
// standard error, as `java -XshowSettings:properties -version` does, and exit with a chosen code.
// A script called with other arguments fails, so a wrong probe command shows.

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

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
inline std::filesystem::path write_elf_java(const std::filesystem::path& path, const ElfJava& java) {
    std::string config;
    if (!java.runs.empty()) config += "runs=" + java.runs.string() + "\n";
    if (!java.fail_if.empty()) config += "fail-if=" + java.fail_if.string() + "\n";
    return varuno::testing::write_stand_in_elf(path, config + "--\n" + java.stderr_text);
}

// A runtime folder <root>/<name> holding bin/java.
inline std::filesystem::path fake_jdk(const std::filesystem::path& root, const std::string& name,
                                      const std::string& version, const std::string& arch = "amd64") {
    return write_fake_java(root / name / "bin" / "java", properties(version, arch));
}

}  // namespace varuno::java::test
