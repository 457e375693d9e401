#pragma once
// Reversible memory changes: every change of an instance's `memory_mb` is made in one database
// transaction together with a checksummed record of the value before it, kept in the settings
// table under "memory-backup:<instance id>:<backup id>", so an earlier value can be put back.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "storage/database.hpp"
#include "storage/records.hpp"

namespace varuno::optimization {

inline constexpr std::uint32_t kMinMemoryMb = 512;
inline constexpr std::uint32_t kMaxMemoryMb = 65536;
// A memory change must follow its diagnosis within this time.
inline constexpr std::chrono::seconds kMemoryReviewWindow{600};

namespace sentence {
inline constexpr const char* memory_range = "지원하지 않는 RAM 범위입니다.";
inline constexpr const char* changed_since = "진단 후 인스턴스 설정이 바뀌었습니다. 다시 진단해 주세요.";
inline constexpr const char* same_memory = "현재 RAM과 같습니다. 변경할 내용이 없습니다.";
inline constexpr const char* bad_backup =
    "RAM 복원 기록이 손상되었거나 대상이 다릅니다. 현재 설정은 변경하지 않았습니다.";
inline constexpr const char* unconfirmed_memory = "이전 RAM 설정 백업과 변경 내용에 동의해 주세요.";
inline constexpr const char* bad_scan_time = "진단 시각을 읽을 수 없습니다.";
inline constexpr const char* diagnosis_expired =
    "진단이 만료되었습니다. 다시 진단하고 RAM 변경을 확인해 주세요.";
inline constexpr const char* unsafe_memory =
    "현재 사용 가능 RAM이 줄었거나 할당량이 안전 한도를 벗어났습니다. 다시 진단하고 할당량을 낮춰 "
    "주세요.";
inline constexpr const char* no_memory_backup = "RAM 복원 기록을 찾을 수 없습니다.";
}  // namespace sentence

using storage::MemoryBackup;

// One stored backup as the list shows it; a row that fails its checks is listed with the
// reason, holds what could be read of it, and is never used.
struct ListedMemoryBackup {
    std::string id;
    std::string instance_id;
    std::string created_at;
    std::uint32_t before_mb = 0;
    std::uint32_t after_mb = 0;
    std::string checksum;
    std::optional<std::string> damaged;

    static constexpr std::string_view record_name = "MemoryBackup";
    static constexpr auto fields() {
        using B = ListedMemoryBackup;
        return std::make_tuple(
            record::field("id", &B::id), record::field("instance_id", &B::instance_id),
            record::field("created_at", &B::created_at), record::field("before_mb", &B::before_mb),
            record::field("after_mb", &B::after_mb), record::field("checksum", &B::checksum),
            record::omit_none("damaged", &B::damaged));
    }
};

// The instance's backups, newest first, then the damaged rows; one damaged row never hides
// the others.
Result<std::vector<ListedMemoryBackup>> list_memory_backups(const storage::StoragePaths& paths,
                                                            std::string_view instance_id);
// The usable backup with this id; a damaged one is refused with its reason.
Result<MemoryBackup> find_memory_backup(const std::vector<ListedMemoryBackup>& backups,
                                        std::string_view backup_id);

// The checks of a reviewed memory change before the transaction: the consent, the diagnosis'
// age (a time ahead of now passes) and the value under the cap computed from memory now.
Status check_memory_request(bool confirmed, std::string_view scanned_at,
                            std::chrono::system_clock::time_point now, std::uint32_t memory_mb,
                            std::optional<std::uint32_t> cap_mb);

// SHA-256, in lower-case hex, of the compact JSON array [id, instance_id, created_at, before_mb,
// after_mb].
std::string memory_backup_checksum(const MemoryBackup& backup);
// The backup belongs to the instance, holds values in range and its checksum is its own.
Status verify_memory_backup(const MemoryBackup& backup, std::string_view instance_id);

// Sets the instance's memory to `memory_mb` when its `updated_at` is still `revision`, recording
// the previous value as a backup in the same transaction; any failure changes nothing.
Result<MemoryBackup> apply_memory_change(const storage::StoragePaths& paths, std::string_view instance_id,
                                         std::string_view revision, std::uint32_t memory_mb,
                                         std::chrono::system_clock::time_point now);

}  // namespace varuno::optimization
