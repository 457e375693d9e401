#pragma once
// The one file SHA-512 of the mod, pack and resource features.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "platform/file_digest.hpp"

namespace varuno::mods {

// Files above this are not hashed.
inline constexpr std::uint64_t kSha512FileLimit = 256ull * 1024 * 1024;

inline constexpr std::string_view kSha512FileTooLarge = "모드 파일이 검사 한도를 초과했습니다.";
inline constexpr std::string_view kSha512SizeChanged = "검사 중 파일 크기가 바뀌었습니다.";

// The lower-case SHA-512 (128 characters) and the byte count. Links are followed; a folder fails
// with the system's read error. Blocking.
Result<platform::FileDigest> hash_file_sha512(const std::filesystem::path& path);

}  // namespace varuno::mods
