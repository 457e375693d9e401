#pragma once
// The resource archive: a resource file the user no longer wants is moved, byte for byte, into
// backups/resources/<uuid>/ beside its record archive.json, and moved back on restore once it is
// known unchanged and nothing in the folder would be overwritten. Nothing is ever deleted.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "resources/resource_folder.hpp"
#include "storage/database.hpp"

namespace varuno::resources {

inline constexpr std::string_view kArchiveRoot = "backups/resources";
inline constexpr std::string_view kArchiveRecordName = "archive.json";
inline constexpr std::size_t kMaxArchiveRecordBytes = 65'536;

namespace sentence {
inline constexpr std::string_view confirm_archive = "보관 이동을 확인해 주세요.";
inline constexpr std::string_view confirm_restore = "복원을 확인해 주세요.";
inline constexpr std::string_view no_archived_item = "보관 항목이 없습니다.";
inline constexpr std::string_view archived_file_changed =
    "보관 파일이 변경되었습니다. 원본을 보존했습니다.";
inline constexpr std::string_view record_too_large = "리소스 보관 기록이 너무 큽니다.";
inline constexpr std::string_view record_mismatch = "리소스 보관 기록 불일치";
// {} the number of records left out, {} their folders with the reason of each.
inline constexpr std::string_view unreadable_records =
    "읽을 수 없는 리소스 보관 기록 {}개를 목록에서 제외했습니다: {}";
}  // namespace sentence

struct Archived {
    std::string id;
    std::string instance_id;
    std::string kind;
    Item item;
    std::string sha256;

    static constexpr std::string_view record_name = "struct Archived";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &Archived::id),
                               record::field("instance_id", &Archived::instance_id),
                               record::field("kind", &Archived::kind),
                               record::field("item", &Archived::item),
                               record::field("sha256", &Archived::sha256));
    }
};

// An archive folder whose record could not be used, and why.
struct UnreadableArchive {
    std::string folder;
    std::string reason;
};

struct ArchiveListing {
    std::vector<Archived> records;              // the instance's and kind's, in folder order
    std::vector<UnreadableArchive> unreadable;  // of any instance: a damaged record names none
};

// Moves the named resource file into a fresh archive folder. The caller holds the change lock
// and has found the storage idle.
Status archive_resource_file(const storage::StoragePaths& paths, std::string_view instance_id,
                             std::string_view kind, std::string_view name);

// The archived files of the instance and kind. A damaged record hides only itself.
Result<ArchiveListing> read_resource_archive(const storage::StoragePaths& paths,
                                             std::string_view instance_id, std::string_view kind);

// The notice naming the records a listing left out.
std::string unreadable_archive_notice(const std::vector<UnreadableArchive>& unreadable);

// Moves the archived file with the record id `key` back into the resource folder. The key has
// been read as a UUID; the caller holds the change lock and has found the storage idle. Other
// damaged records are skipped and returned; a damaged record of `key` fails.
Result<std::vector<UnreadableArchive>> restore_resource_file(const storage::StoragePaths& paths,
                                                             std::string_view instance_id,
                                                             std::string_view kind,
                                                             std::string_view key,
                                                             const StepHook& at_step = {});

}  // namespace varuno::resources
