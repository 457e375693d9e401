#include "mods/mod_file_name.hpp"

#include "base/text.hpp"

namespace varuno::mods {

namespace {

constexpr std::string_view kForbiddenCharacters = std::string_view("/\\:<>|?*\"\0", 10);

bool is_control(char32_t cp) {
    return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
}

bool has_control_character(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const base::Utf8Step step = base::utf8_step(name, i);
        if (step.valid && is_control(step.cp)) return true;
        i += step.length;
    }
    return false;
}

}  // namespace

Status is_valid_mod_file_name(std::string_view name) {
    const bool fits = name.size() <= kMaxModFileNameBytes && name.ends_with(".jar") &&
                      name.find_first_of(kForbiddenCharacters) == std::string_view::npos &&
                      !has_control_character(name) && name.find("..") == std::string_view::npos &&
                      !name.starts_with('.');
    if (!fits) return fail(std::string(kModFileNameRefused));
    return {};
}

}  // namespace varuno::mods
