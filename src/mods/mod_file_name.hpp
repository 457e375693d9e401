#pragma once
// The one rule for a mod file's name, whether it comes from the install journal, the catalog, a
// pack or the user: a plain ".jar" name that stays inside the mods folder on every system.

#include <cstddef>
#include <string_view>

#include "base/result.hpp"

namespace varuno::mods {

inline constexpr std::string_view kModFileNameRefused = "모드 파일 이름을 확인할 수 없습니다.";
inline constexpr std::size_t kMaxModFileNameBytes = 200;
inline constexpr std::string_view kDisabledSuffix = ".disabled";

// A bare ".jar" name (a disabled mod's name without its ".disabled" suffix): at most 200 bytes,
// no path separator, colon, control character or character that some file systems refuse, no
// "..", not hidden.
Status is_valid_mod_file_name(std::string_view name);

}  // namespace varuno::mods
