/*
 * Wraps the system's file calls so that interrupted calls are retried, short writes are finished
 * and failures come back as values. Opening goes through open_or_errno, which open_file and
 * open_no_follow turn into their own result types, and the copies share read_chunks and write_all.
 * Functions that promise not to replace a file lean on calls that fail when the target exists,
 * rather than looking first.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/uuid.hpp"

namespace varuno::platform {

namespace {

// Readers of this size keep small documents to one or two system calls.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

void UniqueFd::reset(int fd) {
    // A negative number means that nothing is held.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Status UniqueFd::close() {
    // Ownership is given up before closing, so the destructor cannot close the same number again
    // after a failure here.
    int fd = release();
    if (fd < 0) return {};
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (::close(fd) != 0 && errno != EINTR) return fail_os(errno);
    return {};
}

bool holds_nul(const std::filesystem::path& path) {
    return path.native().find('\0') != std::string::npos;
}

namespace {

// The descriptor, or the negated errno.
int open_or_errno(const std::filesystem::path& path, int flags, unsigned mode) {
    const std::string& name = path.native();
    // The system reads a name only up to its first NUL, so such a path would open a different file
    // than the one named.
    if (holds_nul(path)) return -EINVAL;
    int fd;
    do {
        // O_CLOEXEC is added to every open here, so programs this process starts do not inherit
        // the descriptor.
        fd = ::open(name.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    // Descriptors are never negative, so one int can carry both answers: a missing file gives -2
    // (ENOENT is 2), and the callers turn the sign back.
    return fd < 0 ? -errno : fd;
}

}  // namespace

Result<UniqueFd> open_file(const std::filesystem::path& path, int flags, unsigned mode) {
    const int fd = open_or_errno(path, flags, mode);
    if (fd < 0) return fail_os(-fd);
    return UniqueFd(fd);
}

Status create_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail_os(ec.value());
    return {};
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os(errno);
        }
        // A write that makes no progress is taken as an error; going on would loop forever.
        if (n == 0) return fail_os(EIO);
        // write may take only part of the bytes; the next round goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    VARUNO_TRY(fd, open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644));
    VARUNO_CHECK(write_all(fd.get(), bytes));
    // The close is part of the answer because some file systems report a failed write only then.
    return fd.close();
}

Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t limit,
                                    std::string_view over_limit_message) {
    VARUNO_TRY(fd, open_file(path, O_RDONLY));
    return read_fd_whole(fd.get(), limit, over_limit_message);
}

Result<std::string> read_fd_whole(int fd, std::size_t limit, std::string_view over_limit_message) {
    std::string content;
    for (;;) {
        // Read one byte past the limit so an oversized file is noticed without reading it all.
        std::size_t room = limit + 1 - content.size();
        std::size_t want = room < kReadChunk ? room : kReadChunk;
        std::size_t old = content.size();
        content.resize(old + want);
        ssize_t n = ::read(fd, content.data() + old, want);
        if (n < 0) {
            content.resize(old);
            if (errno == EINTR) continue;
            return fail_os(errno);
        }
        content.resize(old + static_cast<std::size_t>(n));
        if (n == 0) break;
        // With a limit of 10, a file of 10 bytes is read to its end and returned, while one of 11
        // or more fails here once the eleventh byte is in.
        if (content.size() > limit) return fail(std::string(over_limit_message));
    }
    return content;
}

std::expected<OpenedFile, int> open_no_follow(const std::filesystem::path& path, int flags,
                                              unsigned mode) {
    // O_NOFOLLOW makes a link in the last place fail, and O_NONBLOCK keeps a pipe from stalling
    // the open. The kind of file is not judged here: the caller gets the status to decide by.
    const int fd = open_or_errno(path, flags | O_NOFOLLOW | O_NONBLOCK, mode);
    if (fd < 0) return std::unexpected(-fd);
    // The descriptor is owned before fstat runs, so a failure there closes it.
    OpenedFile out{UniqueFd(fd), {}};
    if (::fstat(out.fd.get(), &out.status) != 0) return std::unexpected(errno);
    return out;
}

Status sync_file_system(const std::filesystem::path& path) {
    // syncfs takes any descriptor on the file system; O_DIRECTORY means `path` must be a folder.
    VARUNO_TRY(fd, open_file(path, O_RDONLY | O_DIRECTORY));
    if (::syncfs(fd.get()) != 0) return fail_os();
    return {};
}

Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return fail_os(errno);
    if (::rename(from.c_str(), to.c_str()) != 0) return fail_os(errno);
    return {};
}

Status move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to,
                            int (*rename_file)(const char*, const char*)) {
    const int renamed =
        rename_file ? rename_file(from.c_str(), to.c_str())
                    : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (renamed == 0) return {};
    // EINVAL and ENOSYS say that the file system or kernel does not know the no-replace flag. The
    // fallback is a hard link followed by removing the old name: link fails with EEXIST when `to`
    // is there, so nothing is replaced. For a moment the file has both names.
    if (errno != EINVAL && errno != ENOSYS) return fail_os(errno);
    if (::link(from.c_str(), to.c_str()) != 0) return fail_os(errno);
    if (::unlink(from.c_str()) != 0) {
        // Saved because the unlink that takes the new name back may change errno.
        const int err = errno;
        ::unlink(to.c_str());  // the file keeps its one name
        return fail_os(err);
    }
    return {};
}

Status fsync_dir(const std::filesystem::path& dir) {
    VARUNO_TRY(fd, open_file(dir, O_RDONLY | O_DIRECTORY));
    // Syncing the folder makes the names in it, such as a fresh rename, last through a power loss;
    // syncing a file alone does not cover its name.
    if (::fsync(fd.get()) != 0) return fail_os(errno);
    return fd.close();
}

Status copy_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
    VARUNO_TRY(in, open_file(from, O_RDONLY | O_NONBLOCK));
    struct stat source {};
    if (::fstat(in.get(), &source) != 0) return fail_os(errno);
    // Checked on the open descriptor, so the answer holds for the very file that is read below.
    if (!S_ISREG(source.st_mode)) return fail_os(ENOTSUP);
    // O_EXCL fails when anything is at `to` already. That return comes before the clean-up below,
    // so a file that was there before is never removed.
    VARUNO_TRY(out, open_file(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644));
    // From here on the file at `to` is ours: whatever goes wrong removes it.
    auto copied = [&]() -> Status {
        VARUNO_CHECK(read_chunks(in.get(), kReadChunk, [&](std::string_view chunk) {
            return write_all(out.get(), chunk);
        }));
        // Synced before success is reported, so a caller may drop the source afterwards without
        // relying on data still in memory.
        if (::fsync(out.get()) != 0) return fail_os(errno);
        return out.close();
    }();
    if (!copied) {
        out.reset();
        ::unlink(to.c_str());
    }
    return copied;
}

Status link_or_copy_no_replace(const std::filesystem::path& from, const std::filesystem::path& to,
                               int (*link_file)(const char*, const char*)) {
    if ((link_file ? link_file : ::link)(from.c_str(), to.c_str()) == 0) return {};
    const int err = errno;
    // These errors mean that a link cannot be made here (another file system, no link support, too
    // many links) though a copy may work. Others, EEXIST among them, are final. The copy refuses
    // an existing target as well, so both ways keep the rule.
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EXDEV && err != EMLINK)
        return fail_os(err);
    return copy_file_exclusive(from, to);
}

Status copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    // O_NONBLOCK: a pipe in either place is refused below instead of stalling the open.
    VARUNO_TRY(in, open_file(from, O_RDONLY | O_NONBLOCK));
    struct stat source {};
    if (::fstat(in.get(), &source) != 0) return fail_os(errno);
    if (!S_ISREG(source.st_mode)) return fail_os(ENOTSUP);
    // Truncated only once it is known to be another regular file, so a copy onto itself
    // (a hard link, say) cannot empty the source.
    VARUNO_TRY(out, open_file(to, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666));
    struct stat target {};
    if (::fstat(out.get(), &target) != 0) return fail_os(errno);
    if (!S_ISREG(target.st_mode)) return fail_os(ENOTSUP);
    // The same device and inode mean one file under two names.
    if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) return fail_os(EEXIST);
    // From here on the old content is gone; a later failure leaves `to` partly written and does
    // not remove it.
    if (::ftruncate(out.get(), 0) != 0) return fail_os(errno);

    VARUNO_CHECK(read_chunks(in.get(), kReadChunk,
                             [&](std::string_view chunk) { return write_all(out.get(), chunk); }));
    return out.close();
}

Status read_chunks(int fd, std::size_t chunk, const std::function<Status(std::string_view)>& each) {
    std::vector<char> buffer(chunk);
    return read_chunks(fd, buffer, each);
}

Status read_chunks(int fd, std::span<char> buffer,
                   const std::function<Status(std::string_view)>& each) {
    for (;;) {
        // The buffer must not be empty: a read of zero bytes answers 0, which would pass for the
        // end of the file.
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os(errno);
        }
        if (n == 0) return {};
        // The view points into the shared buffer and is overwritten by the next read, so `each`
        // must copy what it wants to keep. A failure from it stops the reading and is returned.
        VARUNO_CHECK(each(std::string_view(buffer.data(), static_cast<std::size_t>(n))));
    }
}

std::vector<std::filesystem::path> uuid_named_files(const std::filesystem::path& folder,
                                                    std::string_view prefix,
                                                    std::string_view suffix) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, as the error is not passed on.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!base::is_uuid_between(entry.path().filename().native(), prefix, suffix)) continue;
        struct stat st {};
        // lstat looks at the entry itself, so a link with a matching name is left out even when it
        // leads to a regular file.
        if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.push_back(entry.path());
    }
    return files;
}

std::uint64_t remove_uuid_named_files(const std::filesystem::path& folder, std::string_view prefix,
                                      std::string_view suffix) {
    std::uint64_t bytes = 0;
    // The names are collected before the first removal, so the folder does not change while it is
    // being listed.
    for (const auto& file : uuid_named_files(folder, prefix, suffix))
        bytes += remove_plain_file(file);
    return bytes;
}

std::uint64_t remove_plain_file(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // The size comes from the lstat above, as the name is gone by now. An answer of 0 covers an
    // empty file that was removed as well as one that was not.
    return ::unlink(file.c_str()) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace varuno::platform
