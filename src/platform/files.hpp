#pragma once
// Thin layer over POSIX file descriptors. Every descriptor we open is close-on-exec, so a game or
// server started later never inherits our files, locks or sockets.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varuno::platform {

// Owns one file descriptor and closes it on destruction.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);
    // Closes now and reports the close error, which matters after writes on some file systems.
    Status close();

  private:
    int fd_ = -1;
};

// open(2) with O_CLOEXEC always added; retried when interrupted by a signal.
Result<UniqueFd> open_file(const std::filesystem::path& path, int flags, unsigned mode = 0);

// A path holding a NUL byte cannot be handed to the system whole: C calls would end it there.
bool holds_nul(const std::filesystem::path& path);

// Creates the folder and any missing parents; an existing folder is fine.
Status create_folders(const std::filesystem::path& folder);

// Writes every byte, continuing after partial writes.
Status write_all(int fd, std::string_view bytes);

// Creates the file or replaces its content in place (not atomic: a reader may see a mix).
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file, refusing more than `limit` bytes with `over_limit_message` (a sentence chosen by
// the caller, so the refusal can be told apart from the system's read errors).
Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t limit,
                                    std::string_view over_limit_message);

// The same for an open descriptor, read from where it stands.
Result<std::string> read_fd_whole(int fd, std::size_t limit, std::string_view over_limit_message);

// A file opened for reading together with its status taken from the open descriptor.
struct OpenedFile {
    UniqueFd fd;
    struct stat status;
};
// Opens without following a final link (ELOOP) and without waiting for a pipe's writer, so the
// caller checks the very file it reads (or, with other `flags`, writes); the failure is the errno
// value.
std::expected<OpenedFile, int> open_no_follow(const std::filesystem::path& path,
                                              int flags = O_RDONLY, unsigned mode = 0);

// Renames without replacing what may have appeared at `to` meanwhile; where the file system
// cannot promise that, a plain rename still refuses a folder that holds anything.
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves the file `from` to `to`, never replacing a name that appeared at `to` meanwhile:
// renameat2 with RENAME_NOREPLACE, or where the file system refuses that flag a second link and
// the removal of the first name. `rename_file` stands in for the renameat2 call in tests.
Status move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to,
                            int (*rename_file)(const char*, const char*) = nullptr);
// Flushes everything written to the file system that holds `path` (syncfs): one call in place
// of a flush per file, before many new files are published together.
Status sync_file_system(const std::filesystem::path& path);
// Flushes a folder's entries (new names, renames) to the disk.
Status fsync_dir(const std::filesystem::path& dir);

// Reads `fd` to its end in chunks of `chunk` bytes, handing each to `each`; the first failure
// of a read or of `each` ends it.
Status read_chunks(int fd, std::size_t chunk, const std::function<Status(std::string_view)>& each);
// The same through the caller's buffer, reused from call to call.
Status read_chunks(int fd, std::span<char> buffer,
                   const std::function<Status(std::string_view)>& each);

// Creates `to` as a copy of the regular file `from`, flushed to the disk; `to` must not exist. A
// copy that fails part-way removes what it wrote, and only that.
Status copy_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file `from` the second name `to`, never replacing a file there: a hard link, or where
// the file system has none (FAT, exFAT, some network shares) an exclusive copy. `link_file`
// stands in for link(2) in tests.
Status link_or_copy_no_replace(const std::filesystem::path& from, const std::filesystem::path& to,
                               int (*link_file)(const char*, const char*) = nullptr);

// Copies the regular file `from` over `to`, which is created or else truncated and rewritten.
// Anything but a regular file on either side, or both names for one file, is refused.
Status copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// The regular files directly in `folder` named `prefix`, a UUID, then `suffix` (the temporaries
// a road names from a fresh id), never a link or a folder of that name. A folder that does not
// read has none.
std::vector<std::filesystem::path> uuid_named_files(const std::filesystem::path& folder,
                                                    std::string_view prefix,
                                                    std::string_view suffix);

// Removes those files and answers the bytes they held.
std::uint64_t remove_uuid_named_files(const std::filesystem::path& folder, std::string_view prefix,
                                      std::string_view suffix);

// Removes `file` when it is a regular file (never a link or a folder) and answers the bytes it held.
std::uint64_t remove_plain_file(const std::filesystem::path& file);

}  // namespace varuno::platform
