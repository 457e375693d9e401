#include "mods/packs/config_path.hpp"

#include <array>
#include <string>

#include "base/ascii.hpp"
#include "base/text.hpp"

namespace varuno::mods::packs {

namespace {

constexpr std::string_view kOptionsFile = "options.txt";
constexpr std::string_view kConfigPrefix = "config/";
constexpr std::array<std::string_view, 9> kConfigExtensions = {
    "json", "json5", "toml", "properties", "cfg", "txt", "yaml", "yml", "ini"};
// Only these six: COM2 or LPT3 pass.
constexpr std::array<std::string_view, 6> kDeviceNames = {"CON", "PRN",  "AUX",
                                                          "NUL", "COM1", "LPT1"};

bool component_allowed(std::string_view part) {
    if (part.empty() || part.front() == '.' || part.back() == ' ' || part.back() == '.')
        return false;
    if (part.find_first_of("<>\"|?*") != std::string_view::npos) return false;
    std::string stem = std::string(part.substr(0, part.find('.')));
    for (char& c : stem) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    for (std::string_view device : kDeviceNames)
        if (stem == device) return false;
    return true;
}

}  // namespace

Status validate_config_path(std::string_view path) {
    bool allowed = path.size() <= kMaxConfigPathBytes &&
                   path.find_first_of(":\\") == std::string_view::npos &&
                   !base::has_control_character(path);
    if (allowed) {
        for (std::string_view part : base::split_at(path, '/'))
            allowed = allowed && component_allowed(part);
    }
    if (!allowed) return fail(std::string(message::config_path_refused));
    if (path == kOptionsFile) return {};
    if (path.starts_with(kConfigPrefix)) {
        const std::size_t dot = path.rfind('.');
        const std::size_t slash = path.rfind('/');
        if (dot != std::string_view::npos && dot > slash) {
            const std::string extension = base::ascii_lower(std::string(path.substr(dot + 1)));
            for (std::string_view accepted : kConfigExtensions)
                if (extension == accepted) return {};
        }
    }
    return fail(std::string(message::config_kind_refused));
}

}  // namespace varuno::mods::packs
