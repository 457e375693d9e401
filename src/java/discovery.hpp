#pragma once
// Finding every Java on the machine or in the data root, and choosing the one a launch, a server
// or a loader installer runs. Every call scans again; the probes go through the caller's cache,
// which starts again only the executables that changed on disk or never answered.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "java/java_runtime.hpp"
#include "java/probe_cache.hpp"

namespace varuno::java {

namespace sentence {
inline constexpr const char* need_64bit = "64비트 Java가 필요합니다.";
}  // namespace sentence

// "Java {major}가 필요합니다. …" when no 64-bit runtime of the major was found.
std::string java_missing_text(std::uint32_t major);
// "이 버전은 Java {required}를 요구합니다. 선택된 Java는 {found}입니다."
std::string java_mismatch_text(std::uint32_t required, std::uint32_t found);

// Where runtimes are looked for.
struct JavaSearchPlaces {
    std::optional<std::string> java_home;  // JAVA_HOME, when set (even empty)
    std::optional<std::string> path;       // PATH, when set
    // Folders whose entries may each hold bin/java: the data root's "runtimes", then the system's.
    std::vector<std::filesystem::path> roots;
};

// The places of this machine: JAVA_HOME, PATH, and "runtimes" of the data root, "/usr/lib/jvm",
// "/usr/java".
JavaSearchPlaces java_search_places(const std::filesystem::path& data_root);

// Paths compared name by name from the root, each name byte by byte, a prefix first: "a" sorts
// before "a-b" although "/" is above "-" as a byte. Repeated and trailing slashes and "." inside
// a path do not count.
struct PathOrder {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

// The canonical path of a candidate executable (every link resolved), none when it cannot be
// resolved.
std::optional<std::filesystem::path> canonical_java_path(const std::filesystem::path& candidate);

// The distinct canonical candidates, in path order; nothing is run.
std::vector<std::filesystem::path> java_candidates(const JavaSearchPlaces& places);

// Every candidate probed in turn, one child at a time; failures are skipped silently. Sorted by
// major (stable, so one major keeps the path order). Each probe runs in `place`.
std::vector<JavaRuntime> find_java_runtimes(
    const JavaSearchPlaces& places, ProbeCache& probes,
    std::chrono::milliseconds probe_deadline = kProbeDeadline, const RunPlace& place = {});
std::vector<JavaRuntime> find_java_runtimes(const std::filesystem::path& data_root,
                                            ProbeCache& probes);
// The same with every candidate probed afresh, for a caller that keeps no cache.
std::vector<JavaRuntime> find_java_runtimes(const JavaSearchPlaces& places);
std::vector<JavaRuntime> find_java_runtimes(const std::filesystem::path& data_root);

// The first runtime of the major with a 64-bit architecture.
std::optional<JavaRuntime> find_java_by_major(std::vector<JavaRuntime> runtimes, std::uint32_t major);

// A configured Java path (not blank) made absolute, as the selection below makes it, and probed
// in `place`.
Result<JavaRuntime> probe_configured_java(const JavaSearchPlaces& places, std::string_view configured,
                                          ProbeCache& probes, const RunPlace& place);

// The runtime to run: the configured path when it is not blank (untrimmed; a relative one made
// absolute first: a bare name through the places' PATH, any other from the working folder), else
// the discovered one; either way it must be of the major and 64-bit. Its path is absolute. Every
// launch, loader installer and server chooses here, asking each Java in the place the chosen one
// will run in.
Result<JavaRuntime> select_java_runtime(const JavaSearchPlaces& places, std::string_view configured,
                                        std::uint32_t major, ProbeCache& probes,
                                        const RunPlace& place);
Result<JavaRuntime> select_java_runtime(const std::filesystem::path& data_root,
                                        std::string_view configured, std::uint32_t major,
                                        ProbeCache& probes, const RunPlace& place);

// For a program that must run from another folder than the one its Java is chosen for: the Java
// the selection chooses in `chosen_in`, as its own binary (ProbeCache::own_binary), asked again
// in `run_in` and held there to the same major and 64-bit rule. Its path is that binary's.
Result<JavaRuntime> select_java_binary(const std::filesystem::path& data_root,
                                       std::string_view configured, std::uint32_t major,
                                       ProbeCache& probes, const RunPlace& chosen_in,
                                       const RunPlace& run_in);

}  // namespace varuno::java
