#pragma once
// Folder listings (readdir streams) that close themselves on every way out.

#include <dirent.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace varuno::platform {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// The listing of the folder at `path`, without following a final link and without waiting on a
// pipe that took the folder's place (both fail with the system's text).
Result<UniqueDir> open_listing_no_follow(const std::filesystem::path& path);

// The next entry's name ("." and ".." left out), none at the end, or the system's text when the
// folder cannot be read further. The name lives until the next call on the listing.
Result<std::optional<std::string_view>> next_listed_name(DIR* listing);

}  // namespace varuno::platform
