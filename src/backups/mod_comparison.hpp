#pragma once
// How an instance's mods differ from those one of its snapshots recorded: plain jars directly in
// `mods`, compared by name, size and SHA-256. Only the snapshot's manifest is read, never its
// copied files, and nothing is written. An oversized comparison fails whole instead of giving a
// partial answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backups/snapshot_record.hpp"
#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::backups {

inline constexpr std::size_t kModRecordLimit = 8'192;
inline constexpr std::size_t kModEntryLimit = 8'192;
inline constexpr std::uint64_t kModHashLimit = 4'294'967'296;  // 4 GiB

// The step named after a current mod file was hashed, before its size and time are read again.
inline constexpr std::string_view kModHashedStep = "mod_hashed";

namespace sentence {
inline constexpr std::string_view not_this_instance =
    "선택한 백업이 이 인스턴스의 백업이 아닙니다.";
inline constexpr std::string_view compare_isolated_only = "분리 환경의 백업만 비교할 수 있습니다.";
inline constexpr std::string_view bad_mod_record = "백업에 올바르지 않은 모드 기록이 있습니다.";
inline constexpr std::string_view too_many_mod_records =
    "백업의 모드 수가 비교 한도를 초과했습니다.";
inline constexpr std::string_view too_many_mod_entries =
    "mods 폴더 항목이 비교 한도를 초과했습니다. 부분 비교 결과는 표시하지 않습니다.";
inline constexpr std::string_view too_much_to_hash =
    "비교할 모드가 4 GiB를 초과했습니다. 부분 비교 결과는 표시하지 않습니다.";
inline constexpr std::string_view mod_changed_meanwhile =
    "비교 중 모드가 변경되었습니다. 다시 비교해 주세요.";
}  // namespace sentence

// Each list in ascending byte order of the bare file names; a name is in one list at most.
struct BackupModDiff {
    std::vector<std::string> added;    // in the folder, not in the snapshot
    std::vector<std::string> removed;  // in the snapshot, not in the folder
    std::vector<std::string> changed;  // in both, with another size or digest

    bool operator==(const BackupModDiff&) const = default;
    static constexpr std::string_view record_name = "BackupModDiff";
    static constexpr auto fields() {
        return std::make_tuple(record::field("added", &BackupModDiff::added),
                               record::field("removed", &BackupModDiff::removed),
                               record::field("changed", &BackupModDiff::changed));
    }
};

// The bytes one comparison may hash; the default is the launcher's, a test may lower it.
struct ModComparisonLimits {
    std::uint64_t hashed_bytes = kModHashLimit;
};

// The caller has checked that no game, server, job or data protection is under way. Reads the
// instance's game folder and the snapshot's manifest; takes no lock.
Result<BackupModDiff> compare_mods_with_backup(const BackupContext& context,
                                               std::string_view instance_id,
                                               std::string_view snapshot_id,
                                               ModComparisonLimits limits = {});

}  // namespace varuno::backups
