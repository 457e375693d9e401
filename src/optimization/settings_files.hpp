#pragma once
// The game's settings text files as the optimization reads them: a careful reader, the
// graphics values of options.txt and the three graphics profiles proposed from them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::optimization {

inline constexpr std::size_t kSettingsFileLimit = 1'048'576;

// One proposed change of a setting.
struct SettingChange {
    std::string key;
    std::string label;
    std::optional<std::string> before;
    std::string after;
    std::string reason;
    static constexpr std::string_view record_name = "SettingChange";
    static constexpr auto fields() {
        return std::make_tuple(record::field("key", &SettingChange::key),
                               record::field("label", &SettingChange::label),
                               record::field("before", &SettingChange::before),
                               record::field("after", &SettingChange::after),
                               record::field("reason", &SettingChange::reason));
    }
};

struct GraphicsProfile {
    std::string id;
    std::string name;
    std::optional<std::uint32_t> memory_mb;
    std::vector<SettingChange> changes;
    static constexpr std::string_view record_name = "GraphicsProfile";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &GraphicsProfile::id),
                               record::field("name", &GraphicsProfile::name),
                               record::field("memory_mb", &GraphicsProfile::memory_mb),
                               record::field("changes", &GraphicsProfile::changes));
    }
};

// The text of `base`/`relative` (a safe relative path), none when it does not exist. Refuses a
// path that is not a regular file, a file over 1 MiB and bytes that are not UTF-8. Never writes.
Result<std::optional<std::string>> read_settings_text_file(const std::filesystem::path& base,
                                                           std::string_view relative);

// The seven graphics keys of an options file with their values, ordered by key. A key is the
// text before a line's first ':' as written; the value after it is trimmed; the last line wins.
std::map<std::string, std::string> parse_graphics_values(std::string_view options);

// The performance, balanced and quality profiles. With a memory cap each begins with the RAM
// change (base + mod addition + the profile's addition, at most the cap); then each option
// present in `values` is proposed, even at its proposed value already.
std::vector<GraphicsProfile> build_graphics_profiles(
    std::optional<std::uint32_t> memory_cap_mb, std::uint32_t java_base_mb,
    std::uint32_t mod_addition_mb, std::uint32_t current_memory_mb,
    const std::map<std::string, std::string>& values);

}  // namespace varuno::optimization
