#pragma once
// The part of a world's level.dat the worlds view shows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::worlds {

inline constexpr std::size_t kLevelMaxSequence = 262'144;

// The world's version compound (the game version that last saved it).
struct Version {
    std::optional<std::string> Name;
};

struct LevelData {
    std::optional<std::string> LevelName;
    std::optional<Version> version;
    std::optional<std::int64_t> LastPlayed;
    std::optional<std::int32_t> GameType;
    // Data.hardcore, or in its absence the one of Data.difficulty_settings.
    std::optional<std::int8_t> hardcore;
};

// The `Data` compound of an already decompressed document; a gzip stream is refused.
Result<LevelData> decode_level_dat(std::string_view bytes);

}  // namespace varuno::worlds
