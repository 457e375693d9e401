#pragma once
// The game's settings text files as the optimization reads them: a careful reader and the
// graphics values of options.txt.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::optimization {

inline constexpr std::size_t kSettingsFileLimit = 1'048'576;

// The text of `base`/`relative` (a safe relative path), none when it does not exist. Refuses a
// path that is not a regular file, a file over 1 MiB and bytes that are not UTF-8. Never writes.
Result<std::optional<std::string>> read_settings_text_file(const std::filesystem::path& base,
                                                           std::string_view relative);

// The seven graphics keys of an options file with their values, ordered by key. A key is the
// text before a line's first ':' as written; the value after it is trimmed; the last line wins.
std::map<std::string, std::string> parse_graphics_values(std::string_view options);

}  // namespace varuno::optimization
