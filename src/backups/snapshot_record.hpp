#pragma once
// The records of a snapshot: the manifest `backup.json` beside the copied `data` tree, the list
// entry of one snapshot and the progress of snapshot work. One set of limits serves the reader
// and the writer, so nothing the launcher writes is refused when it is read back.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"
#include "storage/volume.hpp"

namespace varuno::backups {

inline constexpr std::string_view kManifestName = "backup.json";
inline constexpr std::string_view kDataFolder = "data";
inline constexpr std::string_view kStagingPrefix = "staging-";
inline constexpr std::uint64_t kManifestLimit = 25'165'824;  // 24 MiB
inline constexpr std::uint64_t kEntryLimit = 100'000;        // files plus folders
inline constexpr std::uint64_t kSpaceMargin = 67'108'864;    // 64 MiB
inline constexpr std::string_view kBackupEvent = "launcher:backup";

namespace sentence {
inline constexpr std::string_view unsupported_target = "지원하지 않는 백업 대상입니다.";
inline constexpr std::string_view unsupported_kind = "지원하지 않는 백업 종류입니다.";
inline constexpr std::string_view manifest_too_large = "백업 기록이 너무 큽니다.";
inline constexpr std::string_view size_overflow = "백업 크기 초과";
inline constexpr std::string_view manifest_mismatch = "백업 기록을 확인할 수 없습니다.";
inline constexpr std::string_view server_mismatch =
    "서버 백업의 메타데이터 또는 동의 파일을 확인해 주세요.";
inline constexpr std::string_view instance_mismatch = "인스턴스 백업 대상이 다릅니다.";
}  // namespace sentence

struct FileRecord {
    std::uint64_t bytes = 0;
    std::string sha256;

    bool operator==(const FileRecord&) const = default;
    static constexpr std::string_view record_name = "FileRecord";
    static constexpr auto fields() {
        return std::make_tuple(record::field("bytes", &FileRecord::bytes),
                               record::field("sha256", &FileRecord::sha256));
    }
};

struct Summary {
    bool automatic = false;
    std::string id;
    std::string target_id;
    std::string kind;
    std::string name;
    std::string created_at;
    std::string description;
    std::uint64_t bytes = 0;
    std::uint64_t file_count = 0;
    bool offline_mode = false;
    // Set on the snapshots taken before a restore or a risky change, which no retention rule
    // ever removes. Absent on manual and automatic snapshots.
    std::optional<bool> protective{};

    bool operator==(const Summary&) const = default;
    static constexpr std::string_view record_name = "Summary";
    static constexpr auto fields() {
        return std::make_tuple(
            record::defaulted("automatic", &Summary::automatic), record::field("id", &Summary::id),
            record::field("target_id", &Summary::target_id), record::field("kind", &Summary::kind),
            record::field("name", &Summary::name),
            record::field("created_at", &Summary::created_at),
            record::field("description", &Summary::description),
            record::field("bytes", &Summary::bytes),
            record::field("file_count", &Summary::file_count),
            record::field("offline_mode", &Summary::offline_mode),
            record::omit_none("protective", &Summary::protective));
    }
};

// std::map orders its text keys byte by byte, which is the manifest's order.
using FileMap = std::map<std::string, FileRecord>;

struct Snapshot {
    Summary summary;
    nlohmann::ordered_json entity;
    FileMap files;
    std::vector<std::string> directories;
    // The permission bits of every file and folder; absent in snapshots made before they were
    // kept, which restore with the process's defaults.
    std::optional<std::map<std::string, std::uint32_t>> modes;
    // The entries whose names on disk are not valid UTF-8 or hold "\": their key above -> those
    // bytes in Base64. Every other key is its own name.
    std::optional<std::map<std::string, std::string>> raw_names;

    static constexpr std::string_view record_name = "Snapshot";
    static constexpr auto fields() {
        return std::make_tuple(record::field("summary", &Snapshot::summary),
                               record::field("entity", &Snapshot::entity),
                               record::field("files", &Snapshot::files),
                               record::field("directories", &Snapshot::directories),
                               record::omit_none("modes", &Snapshot::modes),
                               record::omit_none("raw_names", &Snapshot::raw_names));
    }
};

// Called with (completed bytes, total bytes, the current step's message).
using BackupProgress = std::function<void(std::uint64_t, std::uint64_t, std::string_view)>;
// Marks a named point of snapshot and restore work, so a test can stop the process there.
using StepHook = std::function<void(std::string_view step, const std::filesystem::path& subject)>;

// What backup work needs of the launcher: where the data lives, the volume statistics, the
// user's notices and the test hooks. `recover_server_settings` finishes a server's interrupted
// settings save before its folder is copied.
struct BackupContext {
    storage::StoragePaths storage;
    storage::VolumeQuery volume;
    StepHook at_step;
    std::function<Status(std::string_view server_id)> recover_server_settings;
    // Tells the user of work that went on without a part it could do without.
    std::function<void(std::string sentence)> notice;

    void step(std::string_view name, const std::filesystem::path& subject) const {
        if (at_step) at_step(name, subject);
    }
    void tell(std::string sentence) const {
        if (notice) notice(std::move(sentence));
    }
};

// backups, backups/snapshots and backups/snapshots/<id> under the data root.
Result<std::filesystem::path> backups_dir(const storage::StoragePaths& paths);
Result<std::filesystem::path> snapshots_dir(const storage::StoragePaths& paths);
// The id must be a UUID; the folder name is the id text as given. Nothing is tested on disk.
Result<std::filesystem::path> snapshot_dir(const storage::StoragePaths& paths, std::string_view id);

// The checks the manifest's own numbers must pass: entry count and the file sizes' sum.
Status check_manifest_totals(const Snapshot& snapshot);
struct BackupTree;
// The manifest's key of every path of the tree (path -> key): the path itself when it is valid
// UTF-8 without "\", else its readable form (U+FFFD for invalid bytes, "/" for "\") made
// unique with "~" and a number.
std::map<std::string, std::string> manifest_keys(const BackupTree& tree);
// The snapshot with its files, folders and bits under their names on disk, the folders in byte
// order; "백업 기록을 확인할 수 없습니다." for a mapping that does not decode, names no entry,
// maps a name that is its own key, or gives two entries one name.
Result<Snapshot> snapshot_on_disk(const Snapshot& snapshot);

// Reads and tests one stored snapshot, its `data` tree aside.
Result<Snapshot> read_snapshot(const storage::StoragePaths& paths, std::string_view id);
// The compact text of `backup.json`; more than the reader's size limit is refused.
Result<std::string> write_snapshot_manifest(const Snapshot& snapshot);
std::string encode_backup_summary(const Summary& summary);

// The payload of "launcher:backup".
struct ProgressEvent {
    std::string kind;
    std::string id;
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    std::string message;

    static constexpr std::string_view record_name = "ProgressEvent";
    static constexpr auto fields() {
        return std::make_tuple(record::field("kind", &ProgressEvent::kind),
                               record::field("id", &ProgressEvent::id),
                               record::field("completed", &ProgressEvent::completed),
                               record::field("total", &ProgressEvent::total),
                               record::field("message", &ProgressEvent::message));
    }
};

// a + b, or the largest value instead of wrapping.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

}  // namespace varuno::backups
