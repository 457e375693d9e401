#include "storage/volume.hpp"

#include <sys/statvfs.h>

#include <string>

#include "platform/files.hpp"

namespace varuno::storage {

std::optional<VolumeSpace> volume_space(const std::filesystem::path& path) {
    const std::string& name = path.native();
    if (platform::holds_nul(path)) return std::nullopt;
    struct statvfs vfs;
    if (::statvfs(name.c_str(), &vfs) != 0) return std::nullopt;
    const std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    VolumeSpace space;
    if (__builtin_mul_overflow(unit, static_cast<std::uint64_t>(vfs.f_blocks), &space.total))
        return std::nullopt;
    if (__builtin_mul_overflow(unit, static_cast<std::uint64_t>(vfs.f_bavail), &space.available))
        return std::nullopt;
    return space;
}

std::optional<std::uint64_t> free_space_of(const std::filesystem::path& path) {
    auto space = volume_space(path);
    if (!space) return std::nullopt;
    return space->available;
}

}  // namespace varuno::storage
