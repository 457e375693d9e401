#pragma once
// Moving the data root to another folder as a verified copy. The old root is never written; the
// copy is built in a staging folder beside the new root, every file checked by SHA-256, the
// database copied as a snapshot and opened, and only then renamed into place and recorded in
// storage-location.json. That file alone decides which root the next start uses.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"
#include "storage/volume.hpp"

namespace varuno::storage {

inline constexpr std::string_view kMigrationEvent = "launcher:migration";
inline constexpr std::string_view kChooseFolderTitle = "Varuno 데이터를 저장할 상위 폴더 선택";
inline constexpr std::string_view kStagingPrefix = ".varuno-migration-";
inline constexpr std::string_view kLocationTempPrefix = "storage-location-";
// A move names its staging folder in "storage-staging-<uuid>.json" in the application data
// folder before making it, so a later move can remove a copy that a killed one left behind.
inline constexpr std::string_view kStagingJournalPrefix = "storage-staging-";
inline constexpr std::string_view kStagingJournalSuffix = ".json";
inline constexpr std::size_t kCopyChunk = 64 * 1024;
// Room kept free on the new volume beyond the measured size of the data.
inline constexpr std::uint64_t kMigrationHeadroom = 64ull * 1024 * 1024;
inline constexpr std::chrono::nanoseconds kMigrationEventInterval = std::chrono::milliseconds(150);

inline constexpr std::string_view kMigrationStartMessage = "원본을 보존하며 복사·검증 중";
inline constexpr std::string_view kMigrationDoneMessage = "복사와 검증 완료. 런처를 다시 엽니다.";

inline constexpr std::string_view kMigrationNotConfirmedMessage = "저장 위치 이전을 확인해 주세요.";
inline constexpr std::string_view kMigrationSignInMessage = "로그인이 끝난 후 이전해 주세요.";
inline constexpr std::string_view kTargetNotAbsoluteMessage = "절대 경로를 선택해 주세요.";
inline constexpr std::string_view kTargetNoParentMessage = "상위 폴더가 필요합니다.";
inline constexpr std::string_view kTargetNameMessage = "새 폴더 이름을 확인해 주세요.";
inline constexpr std::string_view kTargetOverlapMessage =
    "기존 데이터와 겹치지 않는 새 빈 경로를 선택해 주세요. 기존 폴더를 덮어쓰지 않습니다.";
inline constexpr std::string_view kTargetNoRoomMessage = "새 위치의 여유 공간이 부족합니다.";
inline constexpr std::string_view kUnsupportedFileMessage = "지원하지 않는 파일 형식입니다.";
inline constexpr std::string_view kSourceChangedMessage =
    "이전 중 원본 파일이 변경되었습니다. 다시 시도해 주세요.";
inline constexpr std::string_view kCopyDigestMessage = "이전한 파일의 SHA-256 검증에 실패했습니다.";

// Called at the named points of a move with the path at hand, so a test can change a file or end
// the process exactly there; empty outside tests.
using MoveStepHook =
    std::function<void(std::string_view step, const std::filesystem::path& subject)>;

// The points of a move that the step hook sees, each with the path at hand.
namespace move_step {
inline constexpr std::string_view staging_created = "staging-created";  // the staging folder
inline constexpr std::string_view file_read = "file-read";      // a source read, not yet rechecked
inline constexpr std::string_view file_copied = "file-copied";  // a source file
inline constexpr std::string_view database_copied = "database-copied";  // the copy's database
inline constexpr std::string_view staging_renamed = "staging-renamed";  // the new root
inline constexpr std::string_view root_synced = "root-synced";          // the new root, on the disk
inline constexpr std::string_view location_temp_written = "location-temp-written";  // the .tmp
inline constexpr std::string_view location_backed_up = "location-backed-up";        // the .bak
inline constexpr std::string_view location_written = "location-written";  // the location file
}  // namespace move_step

struct MigrationProgress {
    std::uint64_t completed = 0;  // bytes of regular files copied so far
    std::uint64_t total = 0;      // the measured size of the old root
    std::string message;

    static constexpr std::string_view record_name = "MigrationProgress";
    static constexpr auto fields() {
        return std::make_tuple(record::field("completed", &MigrationProgress::completed),
                               record::field("total", &MigrationProgress::total),
                               record::field("message", &MigrationProgress::message));
    }
};

// Hands the payload of a "launcher:migration" event to the page.
using MigrationEventSink = std::function<void(std::string payload_json)>;

// Sends "launcher:migration" at most once per kMigrationEventInterval; the first event
// (completed 0) and the last (completed == total) always go out.
class MigrationProgressEmitter {
  public:
    MigrationProgressEmitter(MigrationEventSink send, std::shared_ptr<base::Clock> clock);
    void emit(const MigrationProgress& progress);

  private:
    std::mutex mutex_;
    MigrationEventSink send_;
    std::shared_ptr<base::Clock> clock_;
    base::Clock::Instant last_;
};

inline void emit_migration_progress(MigrationProgressEmitter& emitter,
                                    const MigrationProgress& progress) {
    emitter.emit(progress);
}

// Copies one regular file to a new file, then proves the copy: the source must not have changed
// while it was read and the copy must read back with the same SHA-256. Returns the byte count.
Result<std::uint64_t> copy_file_verified(const MoveStepHook& at_step,
                                         const std::filesystem::path& source,
                                         const std::filesystem::path& destination);

// Points storage-location.json in `app_data_dir` at `new_root`. The previous file stays readable
// under its name until the new one replaces it in one rename, and a copy of it is kept as
// "storage-location-<uuid>.bak". Leftover .tmp and .bak files are never removed.
Status write_storage_location(const MoveStepHook& at_step,
                              const std::filesystem::path& app_data_dir,
                              const std::filesystem::path& new_root);

// The instance rules a move needs. They belong to the instances area, above storage, which
// hands them in through the command layer.
struct MoveInstanceRules {
    // The share links found in place, as path text; a wrong place anywhere fails.
    std::function<Result<std::set<std::string>>(const StoragePaths&)> verify_links;
    // Fails where putting every instance's links back would, writing nothing.
    std::function<Status(const StoragePaths&)> check_links;
    // Points the stored paths below `old_root` at `new_root`, in the database of `paths`.
    std::function<Status(const StoragePaths& paths, const std::filesystem::path& old_root,
                         const std::filesystem::path& new_root)>
        repoint_paths;
    // Puts every instance's share links in place under `paths`.
    std::function<Status(const StoragePaths&)> relink;
};

// What a move needs of the running launcher: its storage paths, the volume statistics, the step
// hook and the instance rules.
struct MoveContext {
    const StoragePaths& storage;
    VolumeQuery volume_space;
    MoveStepHook at_step;
    MoveInstanceRules instances;
};

// The checks and the copy; a failure leaves the old root and the location file as they were.
// The caller holds the change lock and the sign-in lock with the data protected.
Status change_data_location(const MoveContext& context, MigrationProgressEmitter& emitter,
                            const std::filesystem::path& app_data_dir, std::string_view target);

// Removes the staging folders named by the journals in `app_data_dir` (never one the location
// file names), then the journals; what cannot be removed now is tried again the next time.
void remove_abandoned_staging(const std::filesystem::path& app_data_dir);

// The new data root proposed for a picked folder: the folder joined with "VarunoData".
std::string proposed_data_root(const std::filesystem::path& picked);

}  // namespace varuno::storage
