#pragma once
// A restore's protection snapshot made of the old folder itself: its manifest is written by
// hashing the folder where it stands, and once the swap is committed the folder that was moved
// aside becomes the snapshot's data in one rename. A rollback puts the old folder back at the
// target, so the protection snapshot is then made as a copy of it.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "backups/backup_target.hpp"
#include "backups/backup_walk.hpp"
#include "backups/restore_journal.hpp"
#include "backups/snapshot_create.hpp"
#include "base/result.hpp"

namespace varuno::backups {

namespace sentence {
inline constexpr std::string_view target_changed =
    "복원하는 동안 현재 폴더가 바뀌어 복원을 취소했습니다. 다시 시도해 주세요.";
// Told once, after the rollback: the folder is back as it was, only its copy is missing.
inline constexpr std::string_view protection_copy_failed =
    "복원을 되돌려 현재 폴더는 그대로 쓸 수 있지만, 복원 전 자동 보호 백업은 만들지 못했습니다: "
    "{}";
}  // namespace sentence

namespace step {
inline constexpr std::string_view restore_protection_described = "restore-protection-described";
inline constexpr std::string_view settle_protection_filled = "settle-protection-filled";
inline constexpr std::string_view settle_protection_published = "settle-protection-published";
}  // namespace step

// Whether `probe`, an empty folder beside the target, can be renamed to `staging` under the
// snapshots folder: it is moved there and back. False on another file system.
Result<bool> moves_into_snapshots(const std::filesystem::path& probe,
                                  const std::filesystem::path& staging);

// Whether the old folder can become a snapshot's data as it stands: every folder open to its
// owner, who must walk and remove it later, and a server root's licence and run marker, which
// a snapshot never holds, plain files the finish removes.
bool fits_in_place(const BackupTree& tree, const TargetKind& kind,
                   const std::filesystem::path& target);

struct InPlaceProtection {
    Summary summary;
    TreePrints prints;  // of the folder as it was hashed
};
// Writes snapshots/staging-<id>/backup.json for `folder` as it stands, each file hashed once
// where it is; the folder itself is not touched.
Result<InPlaceProtection> describe_in_place(const BackupContext& context,
                                            const SnapshotRequest& request, const std::string& id,
                                            const std::filesystem::path& folder,
                                            nlohmann::ordered_json entity,
                                            const BackupProgress& progress);

// A committed swap's original folder becomes the data of the snapshot named by the journal's
// id, which is then published. Repeated after a kill, it finishes what is left.
Status adopt_original(const BackupContext& context, const Journal& journal, const SidePaths& side);
// After a durable rollback: the snapshot named by the journal's id is made as a copy of the
// target, unless it is published already. Nothing is at risk without it, so a copy that fails
// is told and leaves no part of it; the target is never touched.
void copy_protection(const BackupContext& context, const Journal& journal);

}  // namespace varuno::backups
