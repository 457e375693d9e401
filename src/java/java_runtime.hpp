#pragma once
// One Java executable as it reports itself: a Java is never trusted by its name or folder, it is
// run once with "-XshowSettings:properties -version" and its own version and architecture are read.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::java {

// Covers the probe's exit and the end of both of its streams together.
inline constexpr std::chrono::milliseconds kProbeDeadline{10'000};
// A real runtime prints about 10 KiB; what goes beyond this is read and dropped.
inline constexpr std::size_t kProbeOutputKept = 1024 * 1024;

namespace sentence {
inline constexpr const char* probe_timeout = "Java 응답 시간 초과";
inline constexpr const char* probe_failed = "Java 실행에 실패했습니다.";
inline constexpr const char* no_version = "Java 버전을 읽을 수 없습니다.";
inline constexpr const char* bad_version = "Java 버전 오류";
inline constexpr const char* no_arch = "Java 아키텍처 누락";
inline constexpr const char* no_home = "Java 설치 폴더를 확인할 수 없습니다.";
inline constexpr const char* major_empty = "Java 주 버전이 비어 있습니다.";
inline constexpr const char* major_invalid_digit = "Java 주 버전에 숫자가 아닌 문자가 있습니다.";
inline constexpr const char* major_too_large = "Java 주 버전이 너무 큽니다.";
}  // namespace sentence

struct JavaRuntime {
    std::string path;     // as probed, invalid UTF-8 replaced
    std::string version;  // java.version, unchanged
    std::uint32_t major = 0;
    std::string arch;  // os.arch, unchanged

    bool operator==(const JavaRuntime&) const = default;

    static constexpr std::string_view record_name = "JavaRuntime";
    static constexpr auto fields() {
        return std::make_tuple(record::field("path", &JavaRuntime::path),
                               record::field("version", &JavaRuntime::version),
                               record::field("major", &JavaRuntime::major),
                               record::field("arch", &JavaRuntime::arch));
    }
};

// Exactly "x86_64", "amd64" or "aarch64", byte for byte.
bool is_64bit_arch(std::string_view arch);

// The value of the first property line "key = value" (lines trimmed of white space first).
std::optional<std::string_view> read_java_property(std::string_view output, std::string_view key);

// The major version from a java.version value: 1.8.0_402 gives 8, 17.0.10 gives 17, 22-ea 22.
Result<std::uint32_t> java_major_version(std::string_view version);

// The runtime described by the probe output; the architecture is not judged here.
Result<JavaRuntime> parse_java_properties(std::string_view path_text, std::string_view output);

// An executable's path as a runtime's `path`: its bytes, invalid UTF-8 replaced.
std::string java_path_text(const std::filesystem::path& executable);

// Where the Java will run: a version manager's shim chooses its Java by the folder it starts in
// (a pin file found walking up from there) and by its environment, so a probe asks there.
struct RunPlace {
    std::optional<std::filesystem::path> folder;          // none: the launcher's own
    std::optional<std::vector<std::string>> environment;  // "KEY=value"; none: the launcher's own
};

// `folder` as a place to run in; while it does not exist yet, its nearest folder that does (the
// folders still to be made hold no pin file, so a walk up from either finds the same).
RunPlace run_place_in(const std::filesystem::path& folder);

// A probe's answer with the home the runtime reports (java.home), when it reports one.
struct ProbeAnswer {
    JavaRuntime runtime;
    std::optional<std::string> home;
};

// Runs the executable once, in `place`, and reads what it says about itself. A path without a
// slash is looked up in PATH. Past the deadline the child and its process group are killed.
// `on_output` sees the probe's process id while it runs (CaptureOptions::on_output).
Result<ProbeAnswer> ask_java(const std::filesystem::path& executable, const RunPlace& place,
                             std::chrono::milliseconds deadline = kProbeDeadline,
                             std::function<void(pid_t)> on_output = {});
Result<JavaRuntime> probe_java(const std::filesystem::path& executable,
                               std::chrono::milliseconds deadline = kProbeDeadline,
                               std::function<void(pid_t)> on_output = {});

}  // namespace varuno::java
