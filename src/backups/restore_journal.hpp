#pragma once
// The restore journal: what a folder swap needs to be finished or undone after a crash, the
// folders that sit beside the target meanwhile, and the recovery that settles every journal
// left on disk, one target at a time.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backups/snapshot_record.hpp"
#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::backups {

inline constexpr std::uint64_t kJournalLimit = 2'097'152;  // 2 MiB
inline constexpr std::string_view kJournalPrefix = "restore-";
inline constexpr std::string_view kJournalSuffix = ".json";
inline constexpr std::string_view kSidePrefix = ".varuno-restore-";
inline constexpr std::string_view kStageSuffix = "-stage";
inline constexpr std::string_view kOriginalSuffix = "-original";
inline constexpr std::string_view kInterruptedSuffix = "-interrupted";
// A tree the swap no longer needs, moved aside whole before it is removed entry by entry.
inline constexpr std::string_view kDiscardedSuffix = "-discarded";
// Deeper than any tree a walk accepts, shallow enough for any thread's stack.
inline constexpr std::size_t kRemovalDepthLimit = 256;

namespace sentence {
inline constexpr std::string_view no_parent = "복원 부모 경로 누락";
inline constexpr std::string_view side_folders_gone =
    "중단된 백업 복원의 보호 폴더를 찾을 수 없습니다. 원본 경로를 수동 확인해 주세요.";
inline constexpr std::string_view interrupted_exists =
    "복원 보호 폴더가 이미 있습니다. 수동 확인이 필요합니다.";
inline constexpr std::string_view journal_too_large = "복원 기록이 너무 큽니다.";
inline constexpr std::string_view journal_id_differs = "복원 기록 ID가 다릅니다.";
// The swap itself is done; only the removal of a tree it no longer needs is left.
inline constexpr std::string_view set_aside_kept =
    "더 이상 필요 없는 폴더를 지우지 못했습니다: {}. 저장 공간 정리의 임시 파일에서 다시 지울 수 "
    "있습니다.";
// A copy a rollback set aside that is not what the launcher made: kept for the user to look at.
inline constexpr std::string_view interrupted_copy_kept =
    "되돌린 작업의 복사본이 만들었을 때와 달라 지우지 않았습니다: {}. 필요한 파일을 확인한 뒤 "
    "직접 지워 주세요.";
inline constexpr std::string_view recovery_failed =
    "중단된 백업 복원을 마치지 못했습니다. 해당 대상은 확인 전까지 사용할 수 없습니다: {}";
}  // namespace sentence

namespace step {
inline constexpr std::string_view settle_original_removed = "settle-original-removed";
inline constexpr std::string_view settle_stage_removed = "settle-stage-removed";
inline constexpr std::string_view rollback_started = "rollback-started";
inline constexpr std::string_view rollback_set_aside = "rollback-set-aside";
inline constexpr std::string_view rollback_original_back = "rollback-original-back";
inline constexpr std::string_view rollback_record_written = "rollback-record-written";
inline constexpr std::string_view rollback_stage_removed = "rollback-stage-removed";
inline constexpr std::string_view rollback_copy_discarded = "rollback-copy-discarded";
inline constexpr std::string_view discarded_tree_removing = "discarded-tree-removing";
}  // namespace step

struct Journal {
    std::string id;
    std::string kind;
    std::string target_id;
    nlohmann::ordered_json before;
    bool committed = false;
    // Written before a rollback changes anything: from then on a missing original folder means
    // the old content is back at the target, and only the record, the clean-up and the
    // protection snapshot are left.
    std::optional<bool> rolling_back;
    // The snapshot a restore puts in place: a rollback that sets its copy aside removes the copy
    // once it verifies as that snapshot, which is still listed. Absent on update copies.
    std::optional<std::string> backup_id;
    // Set when the old folder itself becomes the protection snapshot, which bears the journal's
    // id: the finish moves the original folder into it, a rollback makes it as a copy.
    std::optional<bool> protection_in_place;
    // Set by a protective change: the snapshot its copy was rebuilt from, and the print of the
    // copy as the change left it. A rollback that sets such a copy aside removes it while it is
    // still exactly that and the snapshot is listed and verifies: only the uncommitted change
    // is lost, which can be made again.
    std::optional<std::string> protection_id;
    std::optional<std::string> copy_print;

    static constexpr std::string_view record_name = "Journal";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &Journal::id),
                               record::field("kind", &Journal::kind),
                               record::field("target_id", &Journal::target_id),
                               record::field("before", &Journal::before),
                               record::field("committed", &Journal::committed),
                               record::omit_none("rolling_back", &Journal::rolling_back),
                               record::omit_none("backup_id", &Journal::backup_id),
                               record::omit_none("protection_in_place",
                                                 &Journal::protection_in_place),
                               record::omit_none("protection_id", &Journal::protection_id),
                               record::omit_none("copy_print", &Journal::copy_print));
    }
};

struct SidePaths {
    std::filesystem::path target;
    std::filesystem::path stage;
    std::filesystem::path original;
};

// One rename inside a target's parent folder that never replaces what stands at `to`, synced
// before the next step relies on it.
Status move_within_parent(const std::filesystem::path& from, const std::filesystem::path& to);
// Whether anything stands at the path, links followed.
bool exists_following(const std::filesystem::path& path);
Result<std::filesystem::path> restore_journal_path(const storage::StoragePaths& paths,
                                                   std::string_view id);
Status write_restore_journal(const Journal& journal, const std::filesystem::path& path);
// The digest of every entry's print below a folder (a copy's own folder without its change
// time, which a move changes): equal while nothing in the copy was written, added, removed or
// replaced.
Result<std::string> copy_print(const std::filesystem::path& copy);
Result<SidePaths> restore_side_paths(const storage::StoragePaths& paths, const Journal& journal);
// Removes a folder once a first pass found only folders and files in it; nothing there is
// success. Both passes hold one folder open at a time.
Status remove_restore_tree(const std::filesystem::path& path);
// Removes every entry below a discarded folder and the folder, never following a link.
Status remove_discarded_tree(const BackupContext& context, const std::filesystem::path& path);
// The same, telling the user of a folder that stays, by its path and the system's reason.
void discard_tree(const BackupContext& context, const std::filesystem::path& path);
// Finishes a committed journal or rolls an uncommitted one back, then deletes the journal. The
// trees the swap no longer needs are moved aside first and removed after the journal is gone;
// with `deferred` they are left to the caller (named there), to remove after it lowered the
// guard: no recovery sees them any more.
Status settle_restore(const BackupContext& context, const Journal& journal,
                      std::vector<std::filesystem::path>* deferred = nullptr);

// One journal that could not be settled, with the target it names when it could be read.
struct RecoveryFailure {
    std::string journal;  // the file name
    std::string kind;
    std::string target_id;
    std::string message;
};

// Settles every journal under `backups`; each failure stays on disk and is reported, the
// others go on. Only a `backups` folder that cannot be listed fails the whole.
Result<std::vector<RecoveryFailure>> recover_interrupted_restore(const BackupContext& context);
// Settles the journals of one target only; the first failure refuses work on that target.
Status recover_target_restores(const BackupContext& context, std::string_view kind,
                               std::string_view id);
std::string recovery_notice(const RecoveryFailure& failure);

// The stage folders beside the targets that no journal names, and the discarded ones a killed
// removal left; never an original or interrupted folder, which hold the user's content. While
// a swap runs, its own stage is among them until its journal is written: the caller keeps
// swaps out meanwhile.
std::vector<std::filesystem::path> restore_leftovers(const storage::StoragePaths& paths);
// Removes the restore leftovers, telling the user of each that stays; returns how many could
// not be removed.
std::size_t sweep_restore_stages(const BackupContext& context);

}  // namespace varuno::backups
