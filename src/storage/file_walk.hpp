#pragma once
// Small pieces shared by the storage panel's walks: listing a folder without following links,
// comparing paths part by part, and paths as text.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varuno::storage {

// The entry names of `dir` in listing order ("." and ".." left out), at most `limit` of them.
// `dir` itself is never followed if it is a link. Failures are the system's error text.
Result<std::vector<std::string>> list_names(
    const std::filesystem::path& dir, std::size_t limit = std::numeric_limits<std::size_t>::max());

// Like list_names, but an entry the system cannot read ends the listing quietly; none when the
// folder cannot be opened.
std::optional<std::vector<std::string>> list_names_lenient(const std::filesystem::path& dir);

// In each folder directly in `dir` (never through a link), the regular files among the names
// `names` gives for that folder's own name: the fixed names a road keeps beside its records.
using NamesIn = std::function<std::vector<std::string>(std::string_view folder)>;
std::vector<std::filesystem::path> named_files_in_folders(const std::filesystem::path& dir,
                                                          const NamesIn& names);

// The rest of `path` below `base` (empty when they are the same), or none when `path` does not
// lie there. Paths are compared part by part: repeated slashes and "." parts do not count and
// nothing is resolved.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& base);
// True when `path` is `base` or lies below it, as path_below compares.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& base);

// The path as UTF-8 text, invalid bytes replaced.
std::string path_text(const std::filesystem::path& path);

}  // namespace varuno::storage
