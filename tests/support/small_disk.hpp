#pragma once
// A small file system a test fills: a tmpfs mounted at a folder for as long as the object lives.
// Mounting needs root; elsewhere `reason()` says why there is none, for the test's skip.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace varuno::testing {

class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
        if (::geteuid() != 0) {
            reason_ = "mounting a small file system needs root";
            return;
        }
        std::filesystem::create_directories(folder);
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            reason_ = std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

    // Bytes an unprivileged writer may still put there.
    std::uint64_t available() const {
        struct statvfs st {};
        if (::statvfs(folder_.c_str(), &st) != 0) return 0;
        return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    }

    // A filler file takes all but `left` bytes (rounded down to whole blocks) of the free room.
    bool fill_leaving(std::uint64_t left) {
        const std::uint64_t free = available();
        if (free < left) return false;
        filled_ += (free - left) / 4096 * 4096;
        return resize();
    }

    // The filler gives back `bytes` (rounded down to whole blocks).
    bool give_back(std::uint64_t bytes) {
        const std::uint64_t blocks = bytes / 4096 * 4096;
        if (blocks > filled_) return false;
        filled_ -= blocks;
        return resize();
    }

  private:
    bool resize() {
        const std::filesystem::path filler = folder_ / ".filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        // Allocated, not a hole: the room is really taken.
        bool ok = ::ftruncate(fd, static_cast<off_t>(filled_)) == 0;
        if (ok && filled_ > 0) ok = ::posix_fallocate(fd, 0, static_cast<off_t>(filled_)) == 0;
        ::close(fd);
        return ok;
    }

    std::filesystem::path folder_;
    std::string reason_;
    bool mounted_ = false;
    std::uint64_t filled_ = 0;
};

}  // namespace varuno::testing
