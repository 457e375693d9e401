#include "worlds/region_map.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "worlds/worlds.hpp"

namespace varuno::worlds {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSector = 4096;
constexpr std::uint32_t kFirstDataSector = 2;

struct Layouts {
    std::string_view older;
    std::string_view newer;
};

Layouts layouts(Dimension d) {
    switch (d) {
        case Dimension::overworld: return {"region", "dimensions/minecraft/overworld/region"};
        case Dimension::nether: return {"DIM-1/region", "dimensions/minecraft/the_nether/region"};
        case Dimension::end: return {"DIM1/region", "dimensions/minecraft/the_end/region"};
    }
    return {"region", "dimensions/minecraft/overworld/region"};
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Whether something is at the path, following links; a failure to find out is the system's text.
Result<bool> path_exists(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT) return false;
    return fail_os(errno);
}

bool same_version(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

Status read_header(int fd, std::span<unsigned char, kRegionHeaderBytes> header) {
    std::size_t got = 0;
    while (got < header.size()) {
        const ssize_t n = ::pread(fd, header.data() + got, header.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(std::string(kRegionShortMessage));
        got += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

std::string region_file_name(std::int32_t x, std::int32_t z) {
    return fmt::format("r.{}.{}.mca", x >> 9, z >> 9);
}

Result<RegionMap> parse_region_header(std::span<const unsigned char, kRegionHeaderBytes> header,
                                      std::uint64_t file_size) {
    RegionMap map(kRegionChunks);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (std::size_t i = 0; i < kRegionChunks; ++i) {
        const std::uint32_t entry = be32(header.data() + 4 * i);
        if (entry == 0) continue;
        const std::uint64_t offset = entry >> 8;
        const std::uint64_t count = entry & 0xFF;
        if (offset < kFirstDataSector || count == 0 || (offset + count) * kSector > file_size)
            return fail(std::string(kChunkTableMessage));
        spans.emplace_back(offset, offset + count);
        map[i] = be32(header.data() + kRegionHeaderBytes / 2 + 4 * i);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t k = 1; k < spans.size(); ++k)
        if (spans[k - 1].second > spans[k].first) return fail(std::string(kChunkTableMessage));
    return map;
}

Result<RegionMap> render_region_map(const fs::path& saves, std::string_view world_folder, Dimension dimension,
                                    std::int32_t x, std::int32_t z, const HeaderReadHook& header_read) {
    VARUNO_TRY(world, open_registered_world(saves, world_folder));
    if (x < kCoordinateMin || x > kCoordinateMax || z < kCoordinateMin || z > kCoordinateMax)
        return fail(std::string(kCoordinateRangeMessage));
    const Layouts l = layouts(dimension);
    VARUNO_TRY(older, platform::resolve_safe_path(world, l.older));
    VARUNO_TRY(newer, platform::resolve_safe_path(world, l.newer));
    VARUNO_TRY(has_older, path_exists(older));
    VARUNO_TRY(has_newer, path_exists(newer));
    if (has_older && has_newer) return fail(std::string(kBothLayoutsMessage));
    if (!has_older && !has_newer) return fail(std::string(kNoDimensionFolderMessage));
    const fs::path& folder = has_older ? older : newer;
    VARUNO_TRY(folder_st, world_path_metadata(folder));
    if (!S_ISDIR(folder_st.st_mode)) return fail(std::string(kRegionFolderMessage));

    VARUNO_TRY(file, platform::resolve_safe_path(folder, region_file_name(x, z)));
    VARUNO_TRY(has_file, path_exists(file));
    if (!has_file) return RegionMap{};
    VARUNO_TRY(file_st, world_path_metadata(file));
    if (!S_ISREG(file_st.st_mode)) return fail(std::string(kRegionFileMessage));
    // The open file is checked again: a link or a pipe put there since the look above is refused.
    auto opened = platform::open_no_follow(file);
    if (!opened) return fail(opened.error() == ELOOP ? std::string(kWorldLinkMessage) : os_error_text(opened.error()));
    const struct stat before = opened->status;
    if (!S_ISREG(before.st_mode)) return fail(std::string(kRegionFileMessage));
    std::array<unsigned char, kRegionHeaderBytes> header{};
    VARUNO_CHECK(read_header(opened->fd.get(), header));
    if (header_read) header_read(file);
    VARUNO_TRY(after, world_path_metadata(file));
    if (!same_version(before, after)) return fail(std::string(kRegionChangingMessage));
    return parse_region_header(header, static_cast<std::uint64_t>(before.st_size));
}

}  // namespace varuno::worlds
