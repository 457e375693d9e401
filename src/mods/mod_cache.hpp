#pragma once
// The shared mod cache: catalog files kept once per machine under their SHA-512, so every
// instance installs one content from one entry.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace varuno::mods {

inline constexpr std::string_view kModCacheFolder = "mod-cache";

namespace message {
inline constexpr std::string_view bad_cache_digest = "공식 모드 SHA-512 형식이 잘못되었습니다.";
}  // namespace message

// <data root>/mod-cache/<sha512 lower case>.jar; creates nothing.
Result<std::filesystem::path> mod_cache_path(const std::filesystem::path& data_root,
                                             std::string_view sha512);

}  // namespace varuno::mods
