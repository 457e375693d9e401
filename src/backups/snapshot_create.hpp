#pragma once
// Creating a snapshot: the target's folder walked, copied into a staging folder while each
// file is hashed, every copy checked against itself and its source, the manifest written and
// the staging folder renamed into place. A failure removes the staging folder it made.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backups/backup_walk.hpp"
#include "backups/snapshot_record.hpp"
#include "base/result.hpp"

namespace varuno::backups {

inline constexpr std::size_t kDescriptionLimit = 160;  // characters
inline constexpr std::size_t kCopyBuffer = 65'536;
inline constexpr std::chrono::milliseconds kProgressInterval{200};
inline constexpr std::string_view kCopyingMessage = "백업 파일 복사 및 SHA-256 확인 중";
inline constexpr std::string_view kDoneMessage = "백업 완료";

namespace sentence {
inline constexpr std::string_view description_too_long = "백업 설명은 160자 이내로 입력해 주세요.";
inline constexpr std::string_view no_space = "백업을 저장할 여유 공간이 부족합니다.";
inline constexpr std::string_view source_size_changed = "백업 중 원본 파일 크기가 바뀌었습니다.";
inline constexpr std::string_view integrity_failed =
    "백업 무결성 검사에 실패했습니다. 원본은 변경하지 않았습니다.";
inline constexpr std::string_view source_gone =
    "백업하는 동안 파일이 없어졌습니다: {}. 원본은 변경하지 않았습니다. 다시 시도해 주세요.";
}  // namespace sentence

namespace step {
inline constexpr std::string_view snapshot_file_copied = "snapshot-file-copied";
inline constexpr std::string_view snapshot_manifest_written = "snapshot-manifest-written";
inline constexpr std::string_view snapshot_published = "snapshot-published";
}  // namespace step

struct CopiedFile {
    std::string sha256;
    std::uint64_t bytes = 0;
};

// Whether the source is hashed again after the copy: a source that may change meanwhile is; one
// whose digest the caller matches with a record it trusts needs no second reading.
enum class SourceCheck { read_again, once };

// Copies a regular file of `expected` bytes to the new file `destination`, hashing it; then the
// copy (and the source, unless `check` says once) is hashed again and must agree. The copy is
// created with `create_mode` before the process's mask. `tick` gets
// each chunk's size. The copy is not flushed: the caller syncs the volume once before it
// publishes what it copied.
// A file of the folder being copied that failed to open or read: gone meanwhile, or unreadable,
// named either way.
Failure source_trouble(const std::filesystem::path& source, Failure cause);
Result<CopiedFile> copy_file_hashed(const std::filesystem::path& source, std::uint64_t expected,
                                    const std::filesystem::path& destination,
                                    const std::function<void(std::uint64_t)>& tick,
                                    SourceCheck check = SourceCheck::read_again,
                                    unsigned create_mode = 0666);
// A copy's creation bits: the source's, never more open than them for others, never executable,
// always readable and writable by the owner, who checks the copy and later removes it.
unsigned copy_create_mode(std::uint32_t bits);
Result<std::string> hash_backup_file(const std::filesystem::path& path);

// The sum of the walk's file sizes, or "백업 크기 초과".
Result<std::uint64_t> tree_total(const BackupTree& tree);

struct SnapshotRequest {
    std::string kind;
    std::string id;
    std::string description;
    bool automatic = false;
    bool protective = false;
};

// The manifest of a walked tree whose files' records `snapshot.files` holds already: its
// summary, folders, bits and the raw names of what is not plain text.
void complete_manifest(Snapshot& snapshot, const SnapshotRequest& request, const std::string& id,
                       nlohmann::ordered_json entity, const BackupTree& tree,
                       const std::map<std::string, std::string>& keys, std::uint64_t total);

// Blocking; the caller holds the change lock where it needs it. `id` names the new snapshot, a
// fresh one when empty.
Result<Summary> create_snapshot(const BackupContext& context, const SnapshotRequest& request,
                                const BackupProgress& progress, std::string_view id = {});

// The staging folders of unfinished snapshots, but not one a restore journal names by its id.
// While a snapshot is made, its own is among them: the caller keeps snapshots out meanwhile.
std::vector<std::filesystem::path> snapshot_staging_leftovers(const storage::StoragePaths& paths);
// Removes them; what cannot be removed is counted.
std::size_t sweep_snapshot_staging(const storage::StoragePaths& paths);

}  // namespace varuno::backups
