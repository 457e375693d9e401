#pragma once
// The check of a ZIP before it becomes a resource pack or shader pack: only the central
// directory is read (and, for a resource pack, the small pack.mcmeta), nothing is unpacked. The
// game reads these archives itself, so what is refused here is what could confuse or flood it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace varuno::resources {

inline constexpr std::uint64_t kMaxZipEntries = 16'384;
inline constexpr std::uint64_t kMaxUnpackedTotal = 1'073'741'824;  // 1 GiB, declared sizes
inline constexpr std::uint64_t kMaxPackMetaBytes = 1'048'576;      // 1 MiB

namespace sentence {
inline constexpr std::string_view not_a_zip = "올바른 ZIP 파일이 아닙니다.";
inline constexpr std::string_view too_many_entries = "ZIP 항목 수가 너무 많습니다.";
inline constexpr std::string_view unsafe_entry =
    "ZIP에 중복·위험 경로·링크 또는 과도한 압축 크기가 있습니다.";
inline constexpr std::string_view pack_meta_too_large = "pack.mcmeta가 너무 큽니다.";
inline constexpr std::string_view pack_meta_malformed = "pack.mcmeta 형식이 올바르지 않습니다.";
inline constexpr std::string_view no_root_content =
    "ZIP 루트에 pack.mcmeta 또는 shaders/ 구성이 없습니다. 선택한 파일 종류를 확인해 주세요.";
}  // namespace sentence

// Succeeds when the file is a plain ZIP of at most 256 MiB whose every entry has a safe,
// distinct name (letter case ignored), no link, a modest declared total, and whose root holds
// what the kind needs: pack.mcmeta with a "pack" object, or a file under shaders/.
Status inspect_resource_zip(const std::filesystem::path& path, std::string_view kind);

}  // namespace varuno::resources
