#pragma once
// Reading a version document. The document stays the parsed JSON value (a loader profile is
// merged onto it member by member later); each reader takes the members it needs, each with its
// own sentence.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "downloads/hosts.hpp"

namespace varuno::minecraft {

using VersionJson = nlohmann::json;

namespace message {
inline constexpr std::string_view bad_rules = "잘못된 규칙 형식";
inline constexpr std::string_view bad_argument = "잘못된 실행 인자";
inline constexpr std::string_view bad_argument_form = "잘못된 실행 인자 형식";
inline constexpr std::string_view unsupported_placeholder = "지원하지 않는 실행 인자가 있습니다.";
inline constexpr std::string_view no_libraries = "라이브러리 목록 누락";
inline constexpr std::string_view no_library_path = "라이브러리 경로 누락";
inline constexpr std::string_view no_native_path = "네이티브 라이브러리 경로 누락";
inline constexpr std::string_view no_url = "파일 URL 누락";
inline constexpr std::string_view no_sha1 = "SHA-1 누락";
inline constexpr std::string_view no_size = "파일 크기 누락";
}  // namespace message

// What the rules are matched against: this build runs on 64-bit x86 Linux with every optional
// feature switched off.
inline constexpr std::string_view kOsName = "linux";
inline constexpr std::string_view kOsArch = "x86_64";
inline constexpr std::string_view kNativesArch = "64";
// A document without javaVersion.majorVersion.
inline constexpr std::uint32_t kDefaultJavaMajor = 8;

// The distribution's release (VERSION_ID of /etc/os-release, else DISTRIB_RELEASE of
// /etc/lsb-release); empty when neither says. Read once per process.
const std::string& os_version_text();

// Whether a library or argument value applies here, by its `rules`.
Result<bool> rules_allow(const nlohmann::json& item);
// The same against a given operating-system version text.
Result<bool> rules_allow(const nlohmann::json& item, std::string_view os_version);

// One arguments.jvm or arguments.game array as plain argument texts, in order.
Result<std::vector<std::string>> expand_argument_values(const nlohmann::json& values);

using Placeholders = std::vector<std::pair<std::string, std::string>>;
// Every "${name}" of the table replaced by its value in one pass over the argument; values are
// not searched again. A "${" left over (an unknown name, or one that came in with a value) fails.
Result<std::string> substitute_placeholders(const Placeholders& table, std::string_view argument);

// The classifier a library's `natives` pattern names on this system ("${arch}" filled in).
std::string native_classifier(const std::string& pattern);

struct LibraryFiles {
    std::vector<downloads::DownloadItem> downloads;  // per library: artifact, then native archive
    std::vector<std::filesystem::path> classpath;
    std::vector<std::size_t> classpath_sources;  // per classpath entry: its index in "libraries"
    std::vector<std::filesystem::path> natives;
};

Result<LibraryFiles> resolve_libraries(const std::filesystem::path& data_root,
                                       const VersionJson& document);

// {url, sha1, size} placed at `relative` under the data root; the address is checked only when
// the file is downloaded. A null url leaves the item without a source: the file must be in place.
Result<downloads::DownloadItem> read_download_entry(const std::filesystem::path& data_root,
                                                    std::string_view relative,
                                                    const nlohmann::json& entry);

std::uint32_t read_java_major(const VersionJson& document);

// A JSON number that is a whole number of zero or more, however the reader typed it.
bool is_unsigned_whole(const nlohmann::json& value);

}  // namespace varuno::minecraft
