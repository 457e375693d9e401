#include "platform/tree_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.hpp"

namespace varuno::platform {

namespace {

// Deeper than any tree the launcher writes, shallow enough for any thread's stack.
constexpr std::size_t kDepthLimit = 256;

Status remove_below(int folder_fd, std::size_t depth) {
    if (depth > kDepthLimit) return fail_os(ELOOP);
    const int listed = ::dup(folder_fd);
    if (listed < 0) return fail_os();
    DIR* listing = ::fdopendir(listed);
    if (!listing) {
        ::close(listed);
        return fail_os();
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int listing_error = errno;
    ::closedir(listing);
    if (listing_error != 0) return fail_os(listing_error);
    for (const auto& name : names) {
        struct stat status {};
        if (::fstatat(folder_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return fail_os();
        }
        if (S_ISDIR(status.st_mode)) {
            VARUNO_CHECK(open_folder_to_owner(folder_fd, name.c_str(), status));
            const int child = ::openat(folder_fd, name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) return fail_os();
            UniqueFd owned(child);
            VARUNO_CHECK(remove_below(child, depth + 1));
        }
        if (::unlinkat(folder_fd, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
            errno != ENOENT)
            return fail_os();
    }
    return {};
}

}  // namespace

Status open_folder_to_owner(int parent_fd, const char* name, const struct stat& status) {
    if (!S_ISDIR(status.st_mode) || (status.st_mode & S_IRWXU) == S_IRWXU) return {};
    // Never through a link that took the folder's place meanwhile.
    if (::fchmodat(parent_fd, name, (status.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) != 0)
        return fail_os();
    return {};
}

Status remove_tree(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail_os(EINVAL);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? Status{} : fail_os();
    if (S_ISDIR(status.st_mode)) {
        VARUNO_CHECK(open_folder_to_owner(AT_FDCWD, path.c_str(), status));
        VARUNO_TRY(folder, open_file(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        VARUNO_CHECK(remove_below(folder.get(), 0));
    }
    if (::unlinkat(AT_FDCWD, path.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
        errno != ENOENT)
        return fail_os();
    return {};
}

}  // namespace varuno::platform
