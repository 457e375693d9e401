#pragma once
// The snapshots of one target, newest first, and moving one of them to the trash.

#include <string>
#include <string_view>
#include <vector>

#include "backups/snapshot_record.hpp"
#include "base/result.hpp"

namespace varuno::backups {

namespace sentence {
inline constexpr std::string_view confirm_removal = "백업 보관 이동을 확인해 주세요.";
inline constexpr std::string_view other_target = "백업 대상이 일치하지 않습니다.";
inline constexpr std::string_view unreadable_skipped =
    "읽을 수 없는 백업 {}개를 목록에서 제외했습니다: {}";
}  // namespace sentence

// A snapshot folder that did not read: its name and why.
struct UnreadableSnapshot {
    std::string id;
    std::string reason;
};

struct SnapshotList {
    std::vector<Summary> summaries;              // newest first
    std::vector<UnreadableSnapshot> unreadable;  // of any target: none is known to be the caller's
};

// One damaged manifest hides only itself: it is left out and named in `unreadable`.
Result<SnapshotList> list_snapshots(const storage::StoragePaths& paths, std::string_view kind,
                                    std::string_view id);
// The notice naming the snapshots a listing left out.
std::string unreadable_notice(const std::vector<UnreadableSnapshot>& unreadable);

// Moves one snapshot of the target into trash/<fresh uuid>, after the walk found nothing but
// folders and files in it.
Status archive_snapshot(const storage::StoragePaths& paths, std::string_view kind,
                        std::string_view target_id, std::string_view snapshot_id);

}  // namespace varuno::backups
