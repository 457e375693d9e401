#pragma once
// Which chunks of one region of a world the game has saved, and when: read from the 8 KiB header
// of the region file alone.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::worlds {

inline constexpr std::string_view kCoordinateRangeMessage = "월드 좌표 범위를 확인하세요.";
inline constexpr std::string_view kBothLayoutsMessage =
    "이전·새 저장 폴더가 모두 있어 어느 쪽이 현재 지도인지 확인할 수 없습니다.";
inline constexpr std::string_view kNoDimensionFolderMessage = "이 차원의 저장 폴더가 없습니다. 다른 차원을 선택하세요.";
inline constexpr std::string_view kRegionFolderMessage = "지역 폴더를 확인할 수 없습니다.";
inline constexpr std::string_view kRegionFileMessage = "지역 파일을 확인할 수 없습니다.";
inline constexpr std::string_view kRegionShortMessage = "지역 파일이 너무 짧아 지도를 표시할 수 없습니다.";
inline constexpr std::string_view kRegionChangingMessage = "저장 중인 지역입니다. 잠시 후 다시 조회하세요.";
inline constexpr std::string_view kChunkTableMessage = "지역 파일의 청크 표를 확인할 수 없습니다.";

inline constexpr std::int32_t kCoordinateMin = -30'000'000;
inline constexpr std::int32_t kCoordinateMax = 29'999'999;
inline constexpr std::size_t kRegionHeaderBytes = 8192;
inline constexpr std::size_t kRegionChunks = 1024;

enum class Dimension { overworld, nether, end };

// One element per chunk in location-table order: none when the chunk is absent.
using RegionMap = std::vector<std::optional<std::uint32_t>>;

// "r.<rx>.<rz>.mca" of the region holding block (x, z).
std::string region_file_name(std::int32_t x, std::int32_t z);

Result<RegionMap> parse_region_header(std::span<const unsigned char, kRegionHeaderBytes> header,
                                      std::uint64_t file_size);

// Called with the region file once its header is read, before the file is looked at again.
using HeaderReadHook = std::function<void(const std::filesystem::path&)>;

// The map of the region holding block (x, z) in the world `folder` of the saves folder; empty
// when the region has no file.
Result<RegionMap> render_region_map(const std::filesystem::path& saves, std::string_view folder, Dimension dimension,
                                    std::int32_t x, std::int32_t z, const HeaderReadHook& header_read = {});

}  // namespace varuno::worlds

template <>
struct varuno::record::enum_words<varuno::worlds::Dimension> {
    static constexpr std::string_view name = "Dimension";
    static constexpr std::array<std::pair<varuno::worlds::Dimension, std::string_view>, 3> words{
        {{varuno::worlds::Dimension::overworld, "overworld"},
         {varuno::worlds::Dimension::nether, "nether"},
         {varuno::worlds::Dimension::end, "end"}}};
};
