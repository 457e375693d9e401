#pragma once
// Reversible memory changes: every change of an instance's `memory_mb` is made in one database
// transaction together with a checksummed record of the value before it, kept in the settings
// table under "memory-backup:<instance id>:<backup id>", so an earlier value can be put back.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "storage/database.hpp"
#include "storage/records.hpp"

namespace varuno::optimization {

inline constexpr std::uint32_t kMinMemoryMb = 512;
inline constexpr std::uint32_t kMaxMemoryMb = 65536;

namespace sentence {
inline constexpr const char* memory_range = "지원하지 않는 RAM 범위입니다.";
inline constexpr const char* changed_since = "진단 후 인스턴스 설정이 바뀌었습니다. 다시 진단해 주세요.";
inline constexpr const char* same_memory = "현재 RAM과 같습니다. 변경할 내용이 없습니다.";
inline constexpr const char* bad_backup =
    "RAM 복원 기록이 손상되었거나 대상이 다릅니다. 현재 설정은 변경하지 않았습니다.";
}  // namespace sentence

using storage::MemoryBackup;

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
