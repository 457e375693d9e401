#pragma once
// A risky change of an instance's game folder made only through a verified copy: a protective
// snapshot first, the copy rebuilt from it and checked file by file, the change applied to the
// copy, the live folder checked to be still what the snapshot holds, then the copy swapped in
// under a restore journal, so a crash leaves the old or the new content.

#include <filesystem>
#include <functional>
#include <string_view>

#include "backups/snapshot_record.hpp"
#include "base/result.hpp"

namespace varuno::backups {

inline constexpr std::string_view kUpdateCopyMessage = "보호 백업 검증 및 업데이트 복사본 준비 중";

namespace sentence {
inline constexpr std::string_view shared_source_change =
    "다른 인스턴스가 공유 중인 원본은 변경하지 않습니다.";
inline constexpr std::string_view no_update_copy_space =
    "업데이트 임시 복사본을 만들 여유 공간이 부족합니다. 원본은 변경하지 않았습니다.";
inline constexpr std::string_view protective_backup_changed =
    "업데이트 보호 백업이 변경되었습니다. 원본은 변경하지 않았습니다.";
inline constexpr std::string_view game_folder_changed =
    "업데이트 준비 중 게임 폴더가 변경되었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view game_file_list_changed = "게임 폴더의 파일 목록이 바뀌었습니다.";
inline constexpr std::string_view game_file_changed =
    "업데이트 준비 중 파일이 외부에서 변경되었습니다. 원본은 변경하지 않았습니다.";
}  // namespace sentence

namespace step {
inline constexpr std::string_view update_copy_changed = "update-copy-changed";
inline constexpr std::string_view update_journal_written = "update-journal-written";
inline constexpr std::string_view update_moved_aside = "update-moved-aside";
inline constexpr std::string_view update_swapped = "update-swapped";
inline constexpr std::string_view update_committed = "update-committed";
}  // namespace step

// The change itself, applied to the update copy (a folder holding the whole game folder).
using UpdateChange = std::function<Status(const std::filesystem::path& copy)>;

// Blocking; the caller holds the change lock for the whole call. Answers the protective
// snapshot, which stays listed whatever happens after it was written.
Result<Summary> protect_before_change(const BackupContext& context, std::string_view instance_id,
                                      std::string_view description, const BackupProgress& progress,
                                      const UpdateChange& change);

}  // namespace varuno::backups
