// The low-memory notice: shown when the memory given to a game leaves the system less than its
// reserve, once per data root for games and servers together.
#include "launch/low_memory_notice.hpp"

#include <gtest/gtest.h>

#include "support/testing.hpp"

using namespace varuno;

namespace {

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

TEST(LowMemoryNotice, IsShownOncePerDataRoot) {
    varuno::testing::TempDir dir;
    auto paths = storage::init_storage(dir / "root").value();
    // 9 GiB available leave 8 GiB for the game.
    EXPECT_EQ(launch::claim_low_memory_notice(paths, 8192, 9 * kGiB, "게임"), std::nullopt);
    EXPECT_EQ(launch::claim_low_memory_notice(paths, 8193, 9 * kGiB, "게임"),
              "notice:메모리 주의: 게임에 8193 MiB를 할당했으며 현재 확인한 여유 RAM은 9216 MiB입니다. 원활하지 "
              "않거나 실행에 실패할 수 있지만 계속 시작합니다. 필요하면 할당량을 줄이거나 다른 앱을 정상 종료하세요. "
              "이 안내는 한 번만 표시합니다.");
    EXPECT_EQ(launch::claim_low_memory_notice(paths, 8193, 9 * kGiB, "게임"), std::nullopt);
    EXPECT_EQ(launch::claim_low_memory_notice(paths, 4096, 0, "서버"), std::nullopt);
}

TEST(LowMemoryNotice, IsShownEveryTimeWhenTheDatabaseCannotTell) {
    varuno::testing::TempDir dir;
    storage::StoragePaths paths;
    paths.data_root = dir.path();
    std::filesystem::create_directories(dir / "launcher.sqlite3");  // no database can open here
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(launch::claim_low_memory_notice(paths, 1024, kGiB, "게임"));
}

}  // namespace
