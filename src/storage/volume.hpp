#pragma once
// Room on the volume that holds a path, for the storage panel and for checks before big writes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.hpp"

namespace varuno::storage {

struct VolumeSpace {
    std::uint64_t total = 0;      // bytes of the whole volume
    std::uint64_t available = 0;  // bytes an unprivileged user may still write

    bool operator==(const VolumeSpace&) const = default;

    static constexpr std::string_view record_name = "VolumeSpace";
    static constexpr auto fields() {
        return std::make_tuple(record::field("total", &VolumeSpace::total),
                               record::field("available", &VolumeSpace::available));
    }
};

// The `disk` member of the optimization diagnosis's hardware report: `available` and `total` of
// volume_space for the diagnosed path, and the disk's kind as the system lists it.
struct DiskSpace {
    std::string kind;  // "SSD", "HDD" or "확인 필요"
    std::uint64_t free_bytes = 0;
    std::uint64_t total_bytes = 0;

    static constexpr std::string_view record_name = "DiskSpace";
    static constexpr auto fields() {
        return std::make_tuple(record::field("kind", &DiskSpace::kind),
                               record::field("free_bytes", &DiskSpace::free_bytes),
                               record::field("total_bytes", &DiskSpace::total_bytes));
    }
};

// Stands in for the system's volume statistics where a test needs to decide the free space.
using VolumeQuery = std::function<std::optional<VolumeSpace>(const std::filesystem::path&)>;

// The statistics of the volume holding `path`; none when they cannot be read or overflow.
std::optional<VolumeSpace> volume_space(const std::filesystem::path& path);

// `available` of volume_space.
std::optional<std::uint64_t> free_space_of(const std::filesystem::path& path);

// The unit the volume holding `path` hands out room in: a file of any size takes whole ones.
// None when it cannot be read.
std::optional<std::uint64_t> volume_block_size(const std::filesystem::path& path);

}  // namespace varuno::storage
