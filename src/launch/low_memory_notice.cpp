#include "launch/low_memory_notice.hpp"

#include <chrono>

#include <fmt/format.h>

#include "platform/sqlite.hpp"
#include "platform/system_info.hpp"
#include "storage/data_root.hpp"

namespace varuno::launch {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// What the system keeps for itself before a game counts as short of memory.
constexpr std::uint64_t kSystemReserve = 1024 * kMiB;
// Shorter than the store's own: the launch does not wait long for a notice.
constexpr std::chrono::milliseconds kNoticeBusyTimeout{2000};

// Whether this call inserted the key; none when the database did not answer. A connection of its
// own, not a kept one of the store: only this one waits 2 seconds.
std::optional<bool> insert_notice_key(const storage::StoragePaths& paths) {
    auto db =
        platform::Database::open(paths.data_root / storage::kDatabaseFile, kNoticeBusyTimeout);
    if (!db) return std::nullopt;
    auto stmt = db->prepare("INSERT OR IGNORE INTO settings(key,value) VALUES(?1,'shown')");
    if (!stmt || !stmt->bind_text(1, kLowMemoryNoticeKey) || !stmt->run()) return std::nullopt;
    return db->changes() == 1;
}

}  // namespace

std::uint64_t available_memory_bytes() {
    const auto memory = platform::read_memory_info();
    return memory ? memory->available_bytes : 0;
}

std::optional<std::string> claim_low_memory_notice(const storage::StoragePaths& paths, std::uint32_t memory_mb,
                                                   std::uint64_t available, std::string_view label) {
    const std::uint64_t free_for_game = available > kSystemReserve ? available - kSystemReserve : 0;
    if (std::uint64_t(memory_mb) * kMiB <= free_for_game) return std::nullopt;
    if (insert_notice_key(paths) == false) return std::nullopt;
    return fmt::format(
        "notice:메모리 주의: {}에 {} MiB를 할당했으며 현재 확인한 여유 RAM은 {} MiB입니다. 원활하지 않거나 실행에 "
        "실패할 수 있지만 계속 시작합니다. 필요하면 할당량을 줄이거나 다른 앱을 정상 종료하세요. 이 안내는 한 번만 "
        "표시합니다.",
        label, memory_mb, available / kMiB);
}

}  // namespace varuno::launch
