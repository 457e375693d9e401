#pragma once
// Restoring a snapshot over its target: the snapshot verified whole, a protection snapshot of
// the current state, the new content prepared beside the target and swapped in under a journal.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "backups/backup_walk.hpp"
#include "backups/snapshot_record.hpp"
#include "base/result.hpp"

namespace varuno::backups {

inline constexpr std::string_view kProtectionDescription = "복원 전 자동 보호";
inline constexpr std::string_view kPreparingMessage = "백업 검증 및 복원 준비 중";
inline constexpr std::string_view kRestoredMessage =
    "복원 완료 · 이전 환경도 보호 백업에 보관했습니다.";

namespace sentence {
inline constexpr std::string_view confirm_restore =
    "복원 전 안내와 현재 환경 변경에 동의해 주세요.";
inline constexpr std::string_view shared_source =
    "다른 인스턴스가 공유 중인 원본은 복원할 수 없습니다. 공유 연결을 사용하는 환경을 먼저 확인해 "
    "주세요.";
inline constexpr std::string_view not_this_target = "이 환경의 백업이 아닙니다.";
inline constexpr std::string_view offline_consent =
    "오프라인 LAN 테스트 설정 복원에 추가 동의해 주세요.";
inline constexpr std::string_view environment_differs =
    "백업의 데이터 환경이 현재 환경과 다릅니다.";
inline constexpr std::string_view file_list_differs =
    "백업 파일 목록이 달라졌습니다. 원본은 변경하지 않았습니다.";
inline constexpr std::string_view unknown_file = "백업에 알 수 없는 파일이 있습니다.";
inline constexpr std::string_view hash_failed =
    "백업 SHA-256 검증 실패. 원본은 변경하지 않았습니다.";
inline constexpr std::string_view no_restore_space =
    "복원 임시 폴더를 만들 여유 공간이 부족합니다.";
inline constexpr std::string_view side_exists = "복원 임시 폴더가 이미 있습니다.";
inline constexpr std::string_view database_busy =
    "다른 프로그램이 런처 데이터베이스를 쓰고 있어 복원을 마치지 못했습니다: {}. 그 프로그램을 "
    "닫은 뒤 다시 시도해 주세요.";
}  // namespace sentence

namespace step {
inline constexpr std::string_view restore_stage_filled = "restore-stage-filled";
inline constexpr std::string_view restore_journal_written = "restore-journal-written";
inline constexpr std::string_view restore_moved_aside = "restore-moved-aside";
inline constexpr std::string_view restore_swapped = "restore-swapped";
inline constexpr std::string_view restore_record_written = "restore-record-written";
inline constexpr std::string_view restore_committed = "restore-committed";
}  // namespace step

struct RestoreRequest {
    std::string kind;
    std::string id;
    std::string backup_id;
    bool offline_accepted = false;
};

struct RestoreDone {
    std::string protection_id;
    // The old content, moved aside under the journal and no longer named by it: the caller
    // removes it with remove_discarded_tree once it lowered its guard.
    std::vector<std::filesystem::path> discarded;
};

// The caller has the user's consent, holds the change lock and has found storage idle.
Result<RestoreDone> restore_snapshot(const BackupContext& context, const RestoreRequest& request,
                                     const BackupProgress& progress);

// The sentences for a tree that differs from a snapshot's manifest: in its folder list or file
// count, by a file the manifest does not know, by a file's size or SHA-256.
struct TreeMismatch {
    std::string_view listing;
    std::string_view unknown_file;
    std::string_view content;
};
// Walks the folder and matches its folders and files, with their sizes, with the snapshot's.
Result<BackupTree> match_snapshot_listing(const std::filesystem::path& folder,
                                          const Snapshot& snapshot, const TreeMismatch& refusals,
                                          bool skip_root_eula);
// The listing's match, and every file hashed once and matched with its record.
Result<BackupTree> match_snapshot_tree(const std::filesystem::path& folder,
                                       const Snapshot& snapshot, const TreeMismatch& refusals,
                                       bool skip_root_eula = false);

// The bits a snapshot (under its names on disk) recorded for a path, none when it kept none.
std::optional<std::uint32_t> recorded_bits(const Snapshot& snapshot, const std::string& path);
// What a folder rebuilt from a snapshot keeps of the live one, by path in the snapshot (the root
// as kRootKey): a folder its set-group-ID and sticky bits (the snapshot's modes keep permission
// bits alone), every entry its group. An entry the live folder lacks gets what the system gives
// a new entry made there: inside a set-group-ID folder, that folder's group, and a folder the
// set-group-ID bit too.
struct LiveMarks {
    std::map<std::string, std::uint32_t> flags;
    std::map<std::string, gid_t> groups;
};
LiveMarks live_marks(const std::filesystem::path& live, const Snapshot& snapshot);
// One rebuilt entry's mode and group: the group first, where the user may give it (a group he
// belongs to; any as root), else the entry keeps the one it was made with; then the mode. None
// leaves that part as it is.
Status give_mode_and_group(const std::filesystem::path& path, std::optional<std::uint32_t> mode,
                           std::optional<gid_t> group);
// Gives a folder rebuilt from the snapshot the recorded bits and the live marks: files exactly,
// then the folders, deepest first, each kept open to its owner. Without recorded bits only the
// marks are given.
Status give_recorded_bits(const Snapshot& snapshot, const std::filesystem::path& stage,
                          const LiveMarks& marks);
// The folders' recorded bits alone, deepest first, each with `kept_open` and its marks added.
Status give_recorded_folder_bits(const Snapshot& snapshot, const std::filesystem::path& stage,
                                 std::uint32_t kept_open, const LiveMarks& marks);

// Refuses with `refusal` an instance that another instance uses as the source of its
// environment or of one of its shared folders.
Status ensure_not_a_source(const storage::StoragePaths& paths, std::string_view id,
                           std::string_view refusal);

}  // namespace varuno::backups
