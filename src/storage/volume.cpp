/*
 * Asks statvfs about the volume holding a path and turns its block counts into bytes. A failed
 * query or a product beyond 64 bits gives an empty optional, so zero always means a real zero.
 */
#include "storage/volume.hpp"

#include <sys/statvfs.h>

#include <string>

#include "platform/files.hpp"

namespace varuno::storage {

namespace {

std::optional<struct statvfs> volume_of(const std::filesystem::path& path) {
    // c_str() would end at an embedded NUL, and the answer would describe a different, shorter
    // path.
    if (platform::holds_nul(path)) return std::nullopt;
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
    return vfs;
}

std::uint64_t unit_of(const struct statvfs& vfs) {
    // f_blocks and f_bavail count in units of f_frsize.
    return vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
}

}  // namespace

std::optional<VolumeSpace> volume_space(const std::filesystem::path& path) {
    const auto vfs = volume_of(path);
    if (!vfs) return std::nullopt;
    const std::uint64_t unit = unit_of(*vfs);
    VolumeSpace space;
    // With a unit of 4096 and 1000 blocks, total is 4096000.
    if (__builtin_mul_overflow(unit, static_cast<std::uint64_t>(vfs->f_blocks), &space.total))
        return std::nullopt;
    if (__builtin_mul_overflow(unit, static_cast<std::uint64_t>(vfs->f_bavail), &space.available))
        return std::nullopt;
    return space;
}

std::optional<std::uint64_t> free_space_of(const std::filesystem::path& path) {
    auto space = volume_space(path);
    if (!space) return std::nullopt;
    return space->available;
}

std::optional<std::uint64_t> volume_block_size(const std::filesystem::path& path) {
    const auto vfs = volume_of(path);
    if (!vfs || unit_of(*vfs) == 0) return std::nullopt;
    return unit_of(*vfs);
}

}  // namespace varuno::storage
