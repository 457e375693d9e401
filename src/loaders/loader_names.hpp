#pragma once
// How loader code names things: the loader kinds, the version texts it puts into paths and
// requests, Maven coordinates and their repository paths, and the stored loader profile's file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "instances/instance_record.hpp"

namespace varuno::loaders {

namespace kind {
inline constexpr std::string_view vanilla = "vanilla";
inline constexpr std::string_view fabric = "fabric";
inline constexpr std::string_view forge = "forge";
inline constexpr std::string_view neoforge = "neoforge";
inline constexpr std::string_view optifine = "optifine";
}  // namespace kind

inline constexpr std::size_t kVersionTextLimit = 140;
// An OptiFine loader version is a SHA-256 in hexadecimal; its file name keeps this much of it.
inline constexpr std::size_t kOptifineProfileKey = 16;

namespace message {
inline constexpr std::string_view bad_version_text = "로더 버전 형식이 올바르지 않습니다.";
inline constexpr std::string_view bad_maven_name = "Maven 라이브러리 이름 형식 오류";
inline constexpr std::string_view no_loader_version = "로더 버전을 선택해 주세요.";
}  // namespace message

// 1 to 140 bytes of ASCII letters, digits, space, "+", "-", "." and "_".
Status check_version_text(std::string_view text);

// A version text as one segment of a request path: percent-encoded, and never "." or "..",
// which would walk the path on the host instead of naming a version.
Result<std::string> version_path_segment(std::string_view text);

// group:artifact:version[:classifier] as the "/"-separated path of its JAR in a repository.
Result<std::string> maven_path(std::string_view name);

// The instance's `loader` (vanilla when it names none) and `loader_version` (none when absent).
std::string instance_loader(const instances::Instance& instance);
std::optional<std::string> instance_loader_version(const instances::Instance& instance);

// versions/launcher-profiles/<loader>-<game version>-<loader version>.json under the data root.
Result<std::filesystem::path> loader_profile_path(const std::filesystem::path& data_root,
                                                  const instances::Instance& instance);

}  // namespace varuno::loaders
