#pragma once
// Completing a loader profile's libraries: every library named only by its Maven coordinate
// gets the full download entry (path, address, SHA-1, size) that the download code needs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "minecraft/version_json.hpp"
#include "platform/http.hpp"

namespace varuno::loaders {

// Libraries without an address of their own come from the official library host.
inline constexpr std::string_view kDefaultLibraryBase = "https://libraries.minecraft.net/";
// A published ".sha1" file holds one hash and perhaps a file name.
inline constexpr std::size_t kSha1FileLimit = 4 * 1024;
// The size probe reads a whole library only when HEAD gave no length; none comes near this.
inline constexpr std::uint64_t kLibraryProbeLimit = 512ull << 20;
// Marks an artifact whose checksum came from a file already on disk, not from its host: the file
// may exist nowhere else, so only a new loader installation can bring it back.
inline constexpr std::string_view kLocalArtifactMember = "local";

namespace message {
inline constexpr std::string_view no_library_name = "라이브러리 이름 누락";
inline constexpr std::string_view no_official_checksum = "로더 라이브러리의 공식 체크섬이 없습니다.";
inline constexpr std::string_view checksum_file_too_large = "로더 라이브러리의 체크섬 파일이 너무 큽니다.";
inline constexpr std::string_view library_too_large = "로더 라이브러리 파일이 너무 큽니다.";
}  // namespace message

// Content-Length as a number: decimal digits with at most one leading "+".
std::optional<std::uint64_t> parse_content_length(std::span<const platform::HttpHeader> headers);

// The first word of the checksum file published at `url` + ".sha1" (empty when it has none).
Result<std::string> published_sha1(platform::HttpClient& client, const std::string& url,
                                   const downloads::JobControl* control = nullptr);

// Gives every library of the profile without `downloads`.`artifact` a complete one; files under
// <base>/libraries that the profile names without an address are read for their checksum. With a
// control, its cancel ends a request that is waiting on the network.
Status download_loader_libraries(minecraft::VersionJson& profile, const std::filesystem::path& base,
                                 platform::HttpClient& client, const downloads::JobControl* control = nullptr);

}  // namespace varuno::loaders
