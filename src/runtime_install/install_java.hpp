#pragma once
// Java runtime installation. Automatic installation is offered on Windows x64 only; here every
// attempt keeps the feature's whole road (its job, the installation permit, the pause and cancel
// checkpoint) and then ends with the platform's sentence. Nothing is downloaded or written.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"
#include "java/java_runtime.hpp"

namespace varuno::runtime_install {

inline constexpr const char* kNotOnThisPlatform = "자동 Java 설치는 현재 Windows x64에서 지원합니다.";

// Waits for an installation permit of the job manager, then passes the job's checkpoint.
Result<java::JavaRuntime> install_java_runtime(const std::filesystem::path& data_root,
                                               downloads::JobManager& jobs,
                                               const downloads::JobControl& control,
                                               std::string_view job_id, std::uint32_t major);

// How many installations this process has begun: a Java chosen before another one began may not
// be the one a new choice finds.
std::uint64_t installations_begun();

// The file's SHA-256 in lower-case hexadecimal; a failure is the system's text.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace varuno::runtime_install
