#pragma once
// The launcher's settings document, kept as one JSON text under the settings key "preferences".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"

namespace varuno::storage {

inline constexpr std::string_view kPreferencesKey = "preferences";
inline constexpr std::string_view kPreferencesRangeMessage = "설정 값이 지원 범위를 벗어났습니다.";

inline constexpr std::array<std::string_view, 3> kMotionModes = {"system", "full", "reduced"};
inline constexpr std::array<std::string_view, 3> kColorModes = {"system", "light", "dark"};
inline constexpr std::array<std::string_view, 4> kThemes = {"forest", "studio", "arcade",
                                                            "conversation"};
inline constexpr std::array<std::string_view, 3> kLaunchBehaviors = {"keep", "minimize", "hide"};

inline constexpr std::uint32_t kMinMemoryMb = 512, kMaxMemoryMb = 65536;
inline constexpr std::uint32_t kMinWidth = 640, kMaxWidth = 7680;
inline constexpr std::uint32_t kMinHeight = 360, kMaxHeight = 4320;

// Every member is defaulted: a missing member, or a missing document, reads as these values.
struct Preferences {
    std::string motion_mode = "system";
    std::string color_mode = "dark";
    std::string theme = "forest";
    std::optional<std::string> accent_color;  // "#" and six hexadecimal digits
    std::string launch_behavior = "keep";
    bool restore_on_exit = true;
    bool close_to_tray = false;
    std::uint32_t default_memory_mb = 2048;
    std::uint32_t default_width = 1280;
    std::uint32_t default_height = 720;
    bool auto_install_java = true;
    bool auto_check_updates = false;

    bool operator==(const Preferences&) const = default;

    static constexpr std::string_view record_name = "Preferences";
    static constexpr bool all_defaulted = true;
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("motion_mode", &Preferences::motion_mode),
            record::field("color_mode", &Preferences::color_mode),
            record::field("theme", &Preferences::theme),
            record::omit_none("accent_color", &Preferences::accent_color),
            record::field("launch_behavior", &Preferences::launch_behavior),
            record::field("restore_on_exit", &Preferences::restore_on_exit),
            record::field("close_to_tray", &Preferences::close_to_tray),
            record::field("default_memory_mb", &Preferences::default_memory_mb),
            record::field("default_width", &Preferences::default_width),
            record::field("default_height", &Preferences::default_height),
            record::field("auto_install_java", &Preferences::auto_install_java),
            record::field("auto_check_updates", &Preferences::auto_check_updates));
    }
};

// Success when every word and number lies in what the launcher supports, else the range sentence.
Status check_preferences(const Preferences& preferences);

// The stored document (the defaults when none is stored) as this platform reads it: no tray, no
// automatic Java install, and "hide" taken as "minimize".
Result<Preferences> load_preferences(const StoragePaths& paths);

// Checks the document and replaces the stored one; nothing is written when a check fails.
Status store_preferences(const StoragePaths& paths, const Preferences& preferences);

}  // namespace varuno::storage
