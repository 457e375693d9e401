// The region map: block coordinates to region files, the two folder layouts, the header rules
// and a region file that changes while its header is read.
#include <gtest/gtest.h>

#include "worlds/nbt_writer.hpp"
#include "worlds/region_map.hpp"
#include "worlds/world_fixture.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;
using vt::RegionHeader;

namespace {

// The coordinates are 64-bit so that tests can pass values outside the accepted range. The
// instance id is not set here; WorldFixture::call adds it.
json at(std::int64_t x, std::int64_t z, const char* dimension = "overworld") {
    return {{"folder", "w"}, {"dimension", dimension}, {"at", {x, z}}};
}

}  // namespace

TEST(RegionMap, HeaderRules) {
    struct Case {
        const char* what;
        RegionHeader header;
        // The file length is handed to the parser as a number, so spans are checked against it
        // without a file on disk.
        std::size_t size;
        bool valid;
    };
    // Offsets and counts are in sectors of 4096 bytes, and the header fills sectors 0 and 1.
    // Offset 2 with count 1 therefore ends at 3 * 4096 = 12,288. In the overlapping case chunk 0
    // holds sectors 2 and 3 and chunk 1 claims 3 again. The touching case puts chunk 9 before
    // chunk 5 in the file, so comparing neighbours in index order would not do.
    const std::vector<Case> cases = {
        {"all zero", RegionHeader{}, 8192, true},
        {"offset 2, one sector, file just long enough", RegionHeader{}.location(0, {0, 0, 2, 1}), 12'288, true},
        {"the same one byte short", RegionHeader{}.location(0, {0, 0, 2, 1}), 12'287, false},
        {"offset 1 inside the header", RegionHeader{}.location(0, {0, 0, 1, 1}), 12'288, false},
        {"count 0", RegionHeader{}.location(0, {0, 0, 2, 0}), 12'288, false},
        {"overlapping spans", RegionHeader{}.chunk(0, 2, 2, 1).chunk(1, 3, 1, 1), 16'384, false},
        {"touching spans", RegionHeader{}.chunk(5, 3, 1, 1).chunk(9, 2, 1, 1), 16'384, true},
        {"one span inside another", RegionHeader{}.chunk(0, 2, 3, 1).chunk(1, 3, 1, 1), 20'480, false},
    };
    for (const auto& c : cases) {
        auto map = worlds::parse_region_header(c.header.bytes, c.size);
        EXPECT_EQ(map.has_value(), c.valid) << c.what;
        if (!map) {
            EXPECT_EQ(map.error().message, worlds::kChunkTableMessage) << c.what;
        }
    }
    // The first and last table slots, each with a boundary time: 0 and the largest 32-bit value,
    // which must stay unsigned. Sector 3 ends at 16,384, the size given.
    auto map = worlds::parse_region_header(RegionHeader{}.chunk(0, 2, 1, 0).chunk(1023, 3, 1, 4'294'967'295u).bytes,
                                           16'384);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 1024u);
    EXPECT_EQ((*map)[0], 0u);  // present, no time recorded: 0, not none
    EXPECT_EQ((*map)[1], std::nullopt);
    EXPECT_EQ((*map)[1023], 4'294'967'295u);
}

TEST(RegionMap, BlocksNameTheirRegionFile) {
    // A region is 512 blocks wide and the division rounds down, not toward zero: -1 is in region
    // -1 and -513 in region -2. At the far edges 29,999,999 / 512 gives 58593, and -30,000,000 /
    // 512 = -58593.75 gives -58594.
    const std::vector<std::tuple<std::int32_t, std::int32_t, const char*>> cases = {
        {511, 511, "r.0.0.mca"}, {512, -1, "r.1.-1.mca"}, {-512, -513, "r.-1.-2.mca"}, {-1, 5, "r.-1.0.mca"},
        {29'999'999, -30'000'000, "r.58593.-58594.mca"}};
    for (const auto& [x, z, name] : cases) EXPECT_EQ(worlds::region_file_name(x, z), name) << x << "," << z;
}

TEST(RegionMap, ReadsTheRegionOfTheLayoutThatExists) {
    vt::WorldFixture f;
    const auto w = f.saves() / "w";
    vt::put_file(w / "level.dat", "x");
    fs::create_directories(w / "region");
    vt::put_file(w / "region/r.1.-1.mca", RegionHeader{}.chunk(33, 2, 1, 77).file(12'288));

    auto map = f.ok("world_region_map", at(512, -1));
    ASSERT_EQ(map.size(), 1024u);
    EXPECT_EQ(map[33], 77);
    EXPECT_TRUE(map[0].is_null());
    EXPECT_EQ(f.ok("world_region_map", at(0, 0)), json::array());  // no file for that region
    // The outermost accepted blocks, whose region has no file either. One step further is refused
    // below for its range.
    EXPECT_EQ(f.ok("world_region_map", at(29'999'999, -30'000'000)), json::array());
    EXPECT_EQ(f.refusal("world_region_map", at(30'000'000, 0)), worlds::kCoordinateRangeMessage);
    EXPECT_EQ(f.refusal("world_region_map", at(0, -30'000'001)), worlds::kCoordinateRangeMessage);
    // A dimension without a folder is an error, unlike a missing region file in a folder that
    // exists, which gives an empty list.
    EXPECT_EQ(f.refusal("world_region_map", at(0, 0, "end")), worlds::kNoDimensionFolderMessage);
    EXPECT_FALSE(f.call("world_region_map", at(0, 0, "moon")).ok);
    // Three numbers, an x one past the 32-bit maximum, a fraction, and a lone number.
    for (const json& bad : {json{1, 2, 3}, json{2'147'483'648LL, 0}, json{0.5, 0}, json{1}})
        EXPECT_FALSE(f.call("world_region_map", {{"folder", "w"}, {"dimension", "overworld"}, {"at", bad}}).ok) << bad;

    // Both layouts now hold an overworld region folder, and the command refuses rather than choose
    // one. The nether below still answers, so the clash is judged per dimension.
    fs::create_directories(w / "dimensions/minecraft/overworld/region");
    EXPECT_EQ(f.refusal("world_region_map", at(0, 0)), worlds::kBothLayoutsMessage);
    fs::create_directories(w / "dimensions/minecraft/the_nether/region");
    vt::put_file(w / "dimensions/minecraft/the_nether/region/r.0.0.mca", RegionHeader{}.file(8192));
    // An all-zero header gives 1024 nulls, not the empty list of a missing file.
    EXPECT_EQ(f.ok("world_region_map", at(0, 0, "nether")), json(std::vector<std::nullptr_t>(1024, nullptr)));

    vt::put_file(w / "DIM1/region", "a file, not a folder");
    EXPECT_EQ(f.refusal("world_region_map", at(0, 0, "end")), worlds::kRegionFolderMessage);
}

TEST(RegionMap, RefusesShortLinkedSpecialAndChangingFiles) {
    vt::WorldFixture f;
    const auto region = f.saves() / "w/region";
    vt::put_file(f.saves() / "w/level.dat", "x");
    // One byte less than the header needs.
    vt::put_file(region / "r.0.0.mca", RegionHeader{}.file(8191));
    EXPECT_EQ(f.refusal("world_region_map", at(0, 0)), worlds::kRegionShortMessage);

    // The target is a complete region file without chunks, so the link is the one reason for the
    // refusal.
    vt::put_file(f.dir / "elsewhere.mca", RegionHeader{}.file(8192));
    fs::create_symlink(f.dir / "elsewhere.mca", region / "r.1.0.mca");
    EXPECT_EQ(f.refusal("world_region_map", at(512, 0)), "링크 경로는 사용할 수 없습니다.");
    // A pipe without a writer would block a plain open for reading, and the test would hang.
    ASSERT_EQ(::mkfifo((region / "r.2.0.mca").c_str(), 0600), 0);
    EXPECT_EQ(f.refusal("world_region_map", at(1024, 0)), worlds::kRegionFileMessage);

    // The game saves the region while its header is read: grown, or rewritten in place.
    vt::put_file(region / "r.3.0.mca", RegionHeader{}.chunk(0, 2, 1, 5).file(12'288));
    // Grows the file from 12,288 to 16,384 bytes just after the header was read, so the bytes in
    // hand no longer match the file.
    f.on_step = [](std::string_view step, const fs::path& file) {
        if (step == "region-header-read") vt::write_file(file, RegionHeader{}.chunk(0, 2, 2, 6).file(16'384));
    };
    EXPECT_EQ(f.refusal("world_region_map", at(1536, 0)), worlds::kRegionChangingMessage);
    // Contents and size stay as they are; the modification time moves to a fixed value, and
    // UTIME_OMIT leaves the access time alone.
    f.on_step = [](std::string_view, const fs::path& file) {
        struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    };
    EXPECT_EQ(f.refusal("world_region_map", at(1536, 0)), worlds::kRegionChangingMessage);
    f.on_step = nullptr;
    // With no hook interfering the same request succeeds, and returns the time 6 that the first
    // hook wrote.
    EXPECT_EQ(f.ok("world_region_map", at(1536, 0))[0], 6);
}
