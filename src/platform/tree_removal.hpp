#pragma once
// Removing a folder tree the launcher set aside, whatever bits its folders were given: a
// read-only folder is opened to its owner first, as the owner could do by hand. Links are
// removed themselves, never followed.

#include <sys/stat.h>

#include <filesystem>

#include "base/result.hpp"

namespace varuno::platform {

// Gives the folder `name` in `parent_fd` (its status as read without following links) the
// owner's read, write and search bits when it lacks any of them; other entries are left as they
// are. The system's text when the bits cannot be given.
Status open_folder_to_owner(int parent_fd, const char* name, const struct stat& status);

// Removes `path` and everything below it; nothing there is success. The system's text of the
// first entry that cannot be removed.
Status remove_tree(const std::filesystem::path& path);

}  // namespace varuno::platform
