/*
 * Opens a folder as a readdir stream and hands out its names one at a time.
 */
#include "platform/dir_listing.hpp"

#include <fcntl.h>

#include <cerrno>

#include "platform/files.hpp"

namespace varuno::platform {

Result<UniqueDir> open_listing_no_follow(const std::filesystem::path& path) {
    VARUNO_TRY(fd, open_file(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK));
    DIR* listing = ::fdopendir(fd.get());
    // The descriptor is still held by `fd` here, so this return closes it.
    if (!listing) return fail_os(errno);
    // The listing owns the descriptor from here on.
    fd.release();
    return UniqueDir(listing);
}

Result<std::optional<std::string_view>> next_listed_name(DIR* listing) {
    for (;;) {
        // readdir answers null both at the end and on an error and leaves errno alone at the end,
        // so only a cleared errno tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0) return fail_os();
            return std::nullopt;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") return name;
    }
}

}  // namespace varuno::platform
