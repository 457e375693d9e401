/*
 * Accepts or refuses a mod file's name by its text alone, without touching the disk.
 */
#include "mods/mod_file_name.hpp"

#include "base/text.hpp"

namespace varuno::mods {

namespace {

// The length is given because the last of the ten characters is a NUL, where a plain conversion
// would stop.
constexpr std::string_view kForbiddenCharacters = std::string_view("/\\:<>|?*\"\0", 10);

}  // namespace

Status is_valid_mod_file_name(std::string_view name) {
    const bool fits = name.size() <= kMaxModFileNameBytes && name.ends_with(".jar") &&
                      name.find_first_of(kForbiddenCharacters) == std::string_view::npos &&
                      !base::has_control_character(name) &&
                      name.find("..") == std::string_view::npos && !name.starts_with('.');
    if (!fits) return fail(std::string(kModFileNameRefused));
    return {};
}

}  // namespace varuno::mods
