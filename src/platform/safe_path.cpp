#include "platform/safe_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/random.hpp"

namespace varuno::platform {

namespace {

// Splits like the platform's path rules: repeated slashes are one separator, a trailing slash is
// ignored and "." disappears unless it stands first. A root shows up as "/".
std::vector<std::string_view> split_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    if (!text.empty() && text.front() == '/') {
        parts.push_back("/");
        while (i < text.size() && text[i] == '/') ++i;
    }
    while (i < text.size()) {
        std::size_t end = text.find('/', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(i, end - i);
        if (part != "." || parts.empty()) parts.push_back(part);
        i = end;
        while (i < text.size() && text[i] == '/') ++i;
    }
    return parts;
}

bool is_symlink_now(const std::filesystem::path& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return false;
    return (st.st_mode & S_IFMT) == S_IFLNK;
}

// The text rules, and the parts they leave.
Result<std::vector<std::string_view>> safe_parts(std::string_view relative) {
    if (relative.find('\\') != std::string_view::npos) return fail(std::string(kUnsafePathMessage));
    if (relative.empty() || relative.find(':') != std::string_view::npos)
        return fail(std::string(kUnsafePathMessage));
    // The system would end the path at a NUL and look at a shorter one than was checked.
    if (relative.find('\0') != std::string_view::npos) return fail(std::string(kUnsafePathMessage));

    std::vector<std::string_view> parts = split_parts(relative);
    for (std::string_view part : parts) {
        // Only a leading "." survives the split, so any "." here is the first part.
        if (part == "/" || part == "." || part == "..")
            return fail(std::string(kEscapePathMessage));
    }
    return parts;
}

}  // namespace

Status check_safe_text(std::string_view relative) {
    VARUNO_TRY(parts, safe_parts(relative));
    (void)parts;
    return {};
}

Result<std::filesystem::path> resolve_safe_path(const std::filesystem::path& base,
                                                std::string_view relative) {
    if (holds_nul(base)) return fail(std::string(kUnsafePathMessage));
    VARUNO_TRY(parts, safe_parts(relative));

    std::filesystem::path result = base;
    for (std::string_view part : parts) {
        result /= part;
        if (is_symlink_now(result)) return fail(std::string(kLinkPathMessage));
    }
    return result;
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view content,
                         std::string_view temp_name, unsigned mode,
                         const std::function<void()>& before_rename) {
    // The system calls below would silently cut such a name short.
    if (holds_nul(target) || temp_name.find('\0') != std::string_view::npos) return fail_os(EINVAL);
    const std::filesystem::path dir = target.parent_path();
    const std::filesystem::path temp =
        dir / (temp_name.empty() ? std::string(kAtomicTempPrefix) + platform::new_uuid_v4() +
                                       std::string(kAtomicTempSuffix)
                                 : std::string(temp_name));
    if (!temp_name.empty() && ::unlink(temp.c_str()) != 0 && errno != ENOENT) return fail_os(errno);

    // O_EXCL: a name that somehow exists is never written through, even if it is a link.
    auto fd = platform::open_file(temp, O_CREAT | O_EXCL | O_WRONLY, mode);
    if (!fd) return std::unexpected(std::move(fd).error());

    auto give_up = [&](Failure failure) -> Status {
        fd->reset();
        ::unlink(temp.c_str());
        return std::unexpected(std::move(failure));
    };
    if (auto s = platform::write_all(fd->get(), content); !s) return give_up(std::move(s).error());
    if (::fsync(fd->get()) != 0) return give_up(Failure(os_error_text(errno)));
    if (auto s = fd->close(); !s) return give_up(std::move(s).error());
    if (before_rename) before_rename();
    if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(Failure(os_error_text(errno)));

    // Without syncing the folder, a power loss right after the rename can bring back the old
    // name entry (or none at all) although the caller was told the write succeeded. The target
    // already holds the new content when this fails, so the failure only reports that its
    // durability is not assured.
    return platform::fsync_dir(dir.empty() ? std::filesystem::path(".") : dir);
}

}  // namespace varuno::platform
