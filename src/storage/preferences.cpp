/*
 * Checks, loads and stores the launcher's preferences as one document in the settings store.
 * Storing refuses a document that fails the check, and loading adjusts the result to this platform
 * in memory without writing it back.
 */
#include "storage/preferences.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "storage/store.hpp"

namespace varuno::storage {

namespace {

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view value) {
    return std::find(words.begin(), words.end(), value) != words.end();
}

// No accent is valid. The length is tested first, so front and substr never meet empty text:
// "#12ab34" passes, "12ab34" and "#12ab3" fail.
bool valid_accent(const std::optional<std::string>& accent) {
    if (!accent) return true;
    const std::string_view text = *accent;
    return text.size() == 7 && text.front() == '#' && base::is_ascii_hex(text.substr(1));
}

// Both ends are included: for memory, 512 and 65536 pass, 511 and 65537 fail.
constexpr bool within(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
    return value >= low && value <= high;
}

}  // namespace

Status check_preferences(const Preferences& p) {
    // "hide" is an accepted word here and can be stored, though load_preferences returns it as
    // "minimize".
    const bool ok = one_of(kMotionModes, p.motion_mode) && one_of(kColorModes, p.color_mode) &&
                    one_of(kThemes, p.theme) && valid_accent(p.accent_color) &&
                    one_of(kLaunchBehaviors, p.launch_behavior) &&
                    within(p.default_memory_mb, kMinMemoryMb, kMaxMemoryMb) &&
                    within(p.default_width, kMinWidth, kMaxWidth) &&
                    within(p.default_height, kMinHeight, kMaxHeight);
    if (!ok) return fail(std::string(kPreferencesRangeMessage));
    return {};
}

Result<Preferences> load_preferences(const StoragePaths& paths) {
    VARUNO_TRY(text, get_setting(paths, kPreferencesKey));
    Preferences preferences;
    // Empty text means nothing is stored, and the defaults stay.
    if (!text.empty()) {
        VARUNO_TRY(stored, record::read<Preferences>(text));
        preferences = std::move(stored);
    }
    // This platform has no tray to close to and installs Java only when asked; a hidden window
    // could not be brought back without the tray, so it is minimized instead.
    preferences.close_to_tray = false;
    // Set after both branches, since the default is true and would otherwise reach the caller when
    // no document is stored.
    preferences.auto_install_java = false;
    if (preferences.launch_behavior == "hide") preferences.launch_behavior = "minimize";
    return preferences;
}

Status store_preferences(const StoragePaths& paths, const Preferences& preferences) {
    VARUNO_CHECK(check_preferences(preferences));
    return put_setting(paths, kPreferencesKey, record::write(preferences));
}

}  // namespace varuno::storage
