#pragma once
// Small pure rules of server definitions: the number reader whose messages the user sees, the
// Forge and NeoForge version rule and the Java release a game version's server needs.

#include <cstdint>
#include <string_view>

#include "base/result.hpp"

namespace varuno::servers {

namespace sentence {
inline constexpr std::string_view number_empty = "cannot parse integer from empty string";
inline constexpr std::string_view number_digit = "invalid digit found in string";
inline constexpr std::string_view number_large = "number too large to fit in target type";
inline constexpr std::string_view loader_format = "서버 로더 형식 오류";
inline constexpr std::string_view loader_game_version =
    "이 서버 로더는 Minecraft 1.17 이후의 정식 버전만 지원합니다.";
inline constexpr std::string_view loader_release = "정식 서버 로더 버전을 선택해 주세요.";
inline constexpr std::string_view loader_mismatch = "게임 버전과 서버 로더가 일치하지 않습니다.";
inline constexpr std::string_view paper_game_version =
    "Paper가 지원하는 정식 게임 버전을 선택해 주세요.";
inline constexpr std::string_view paper_java_unknown =
    "이 Paper 버전의 Java 요구사항은 아직 지원하지 않습니다. 1.16.5~1.21.11 또는 26.1 이후의 "
    "확인된 "
    "버전을 선택해 주세요.";
}  // namespace sentence

inline constexpr std::size_t kModdedGameVersionLimit = 80;
inline constexpr std::size_t kModdedLoaderVersionLimit = 100;

// An unsigned 32-bit decimal: one optional "+", then digits only. The failures are the three
// number messages above, shown to the user as they are.
Result<std::uint32_t> parse_decimal_u32(std::string_view text);
Result<std::uint64_t> parse_decimal_u64(std::string_view text);

// Forge and NeoForge servers: release game versions from 1.17 on, and numeric loader versions
// that belong to the game version.
Status check_modded_server_version(std::string_view kind, std::string_view game_version,
                                   std::string_view loader_version);

// The Java major version a Paper or Purpur server of the game version needs.
Result<std::uint32_t> java_for_game_version(std::string_view game_version);

}  // namespace varuno::servers
