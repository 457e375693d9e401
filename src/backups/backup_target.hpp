#pragma once
// Backup targets: the kinds of folder a snapshot covers, each with its record, its folder and
// the rules for writing its record back. A new kind plugs in as one more entry of the table.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "backups/snapshot_record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"

namespace varuno::backups {

inline constexpr std::string_view kInstanceKind = "instance";
inline constexpr std::string_view kServerKind = "server";
inline constexpr std::string_view kEulaFile = "eula.txt";

namespace sentence {
inline constexpr std::string_view not_isolated =
    "통합·공유 환경은 원본 보호를 위해 이 백업 기능으로 덮어쓰지 않습니다. 분리 환경을 사용해 "
    "주세요.";
inline constexpr std::string_view record_server_differs = "백업 서버가 일치하지 않습니다.";
inline constexpr std::string_view record_instance_differs = "백업 인스턴스가 일치하지 않습니다.";
inline constexpr std::string_view private_address_only =
    "LAN 테스트 서버는 이 PC 또는 사설 IPv4 주소에만 열 수 있습니다.";
inline constexpr std::string_view bad_address = "올바른 IPv4 주소를 선택해 주세요.";
}  // namespace sentence

// How a record is written back: a restore's new record passes the rules that do not depend on
// this machine; a rollback puts back exactly what was stored before.
enum class RecordWrite { restore, rollback };

struct TargetKind {
    std::string_view word;
    // The record as JSON, as a snapshot's `entity` keeps it.
    Result<nlohmann::ordered_json> (*load_entity)(const storage::StoragePaths&,
                                                  std::string_view id);
    // The folder a backup covers; nothing is created.
    Result<std::filesystem::path> (*source_dir)(const storage::StoragePaths&, std::string_view id);
    // The manifest's `entity` against its summary.
    Status (*check_entity)(const Snapshot&);
    Status (*write_record)(const storage::StoragePaths&, std::string_view id,
                           const nlohmann::ordered_json& record, RecordWrite how);
    // The rules a restore's new record must pass wherever it is written, with their sentences.
    Status (*check_restored_record)(const nlohmann::ordered_json& record);
    // The folder's root-level licence acceptance stays with the live folder.
    bool keeps_root_eula = false;
};

// The entry of a kind word (compared exactly), or "지원하지 않는 백업 대상입니다.".
Result<const TargetKind*> target_kind(std::string_view word);

Result<nlohmann::ordered_json> load_backup_entity(const storage::StoragePaths& paths,
                                                  std::string_view kind, std::string_view id);
// The id must be a UUID whatever the kind.
Result<std::filesystem::path> backup_source_dir(const storage::StoragePaths& paths,
                                                std::string_view kind, std::string_view id);
Status restore_target_record(const storage::StoragePaths& paths, std::string_view kind,
                             std::string_view id, const nlohmann::ordered_json& record,
                             RecordWrite how);

// The folder of every target on record that backups may replace, as backup_source_dir gives
// each, from one listing of instances and one of servers: instances, then servers.
Result<std::vector<std::filesystem::path>> backup_source_dirs(const storage::StoragePaths& paths);

// Every target on record, as (kind word, id): instances, then servers.
Result<std::vector<std::pair<std::string, std::string>>> list_backup_targets(
    const storage::StoragePaths& paths);

}  // namespace varuno::backups
