#include "optimization/memory_backup.hpp"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "base/uuid.hpp"
#include "instances/instance_record.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "platform/sqlite.hpp"
#include "storage/store.hpp"

namespace varuno::optimization {

namespace {

bool in_range(std::uint32_t mb) { return mb >= kMinMemoryMb && mb <= kMaxMemoryMb; }

}  // namespace

std::string memory_backup_checksum(const MemoryBackup& backup) {
    const nlohmann::json fields = {backup.id, backup.instance_id, backup.created_at, backup.before_mb,
                                   backup.after_mb};
    return platform::digest_hex(platform::HashKind::sha256, fields.dump());
}

Status verify_memory_backup(const MemoryBackup& backup, std::string_view instance_id) {
    VARUNO_CHECK(base::parse_uuid(backup.id));
    if (backup.instance_id != instance_id || !in_range(backup.before_mb) || !in_range(backup.after_mb) ||
        backup.checksum != memory_backup_checksum(backup))
        return fail(sentence::bad_backup);
    return {};
}

Result<std::vector<ListedMemoryBackup>> list_memory_backups(const storage::StoragePaths& paths,
                                                            std::string_view instance_id) {
    VARUNO_TRY(rows, storage::memory_backup_rows(paths, instance_id));
    std::vector<ListedMemoryBackup> usable, damaged;
    for (const auto& row : rows) {
        ListedMemoryBackup listed;
        listed.id = row.key.substr(row.key.rfind(':') + 1);
        listed.instance_id = std::string(instance_id);
        auto backup = record::read<MemoryBackup>(row.value);
        Status checked = backup ? verify_memory_backup(*backup, instance_id)
                                : Status(std::unexpected(backup.error()));
        if (backup) {
            listed = {backup->id,       backup->instance_id, backup->created_at, backup->before_mb,
                      backup->after_mb, backup->checksum,    std::nullopt};
        }
        if (!checked) {
            listed.damaged = checked.error().message;
            damaged.push_back(std::move(listed));
        } else {
            usable.push_back(std::move(listed));
        }
    }
    std::ranges::stable_sort(usable, std::greater<>(), &ListedMemoryBackup::created_at);
    usable.insert(usable.end(), std::make_move_iterator(damaged.begin()),
                  std::make_move_iterator(damaged.end()));
    return usable;
}

Result<MemoryBackup> find_memory_backup(const std::vector<ListedMemoryBackup>& backups,
                                        std::string_view backup_id) {
    for (const auto& listed : backups) {
        if (listed.id != backup_id) continue;
        if (listed.damaged) return fail(*listed.damaged);
        return MemoryBackup{listed.id,        listed.instance_id, listed.created_at,
                            listed.before_mb, listed.after_mb,    listed.checksum};
    }
    return fail(sentence::no_memory_backup);
}

Status check_memory_request(bool confirmed, std::string_view scanned_at,
                            std::chrono::system_clock::time_point now, std::uint32_t memory_mb,
                            std::optional<std::uint32_t> cap_mb) {
    if (!confirmed) return fail(sentence::unconfirmed_memory);
    const auto scanned = record::parse_time(scanned_at);
    if (!scanned) return fail(sentence::bad_scan_time);
    if (std::chrono::duration_cast<std::chrono::seconds>(now - *scanned) > kMemoryReviewWindow)
        return fail(sentence::diagnosis_expired);
    if (memory_mb < kMinMemoryMb || !cap_mb || memory_mb > *cap_mb)
        return fail(sentence::unsafe_memory);
    return {};
}

Result<MemoryBackup> apply_memory_change(const storage::StoragePaths& paths, std::string_view instance_id,
                                         std::string_view revision, std::uint32_t memory_mb,
                                         std::chrono::system_clock::time_point now) {
    VARUNO_CHECK(base::parse_uuid(instance_id));
    if (!in_range(memory_mb)) return fail(sentence::memory_range);
    VARUNO_TRY(db, storage::open_database(paths));
    VARUNO_TRY(tx, platform::Transaction::begin(db));
    VARUNO_TRY(json, platform::query_single_text(db, "SELECT json FROM instances WHERE id=?1", instance_id));
    if (!json) return fail(std::string(storage::kInstanceNotFoundMessage));
    VARUNO_TRY(instance, instances::parse_instance(*json));
    if (instance.updated_at != revision) return fail(sentence::changed_since);
    if (instance.memory_mb == memory_mb) return fail(sentence::same_memory);

    MemoryBackup backup;
    backup.id = platform::new_uuid_v4();
    backup.instance_id = instance.id;
    backup.created_at = record::format_time(now);
    backup.before_mb = instance.memory_mb;
    backup.after_mb = memory_mb;
    backup.checksum = memory_backup_checksum(backup);
    VARUNO_CHECK(verify_memory_backup(backup, instance.id));

    VARUNO_TRY(insert, db.prepare("INSERT INTO settings(key,value) VALUES(?1,?2)"));
    VARUNO_CHECK(insert.bind_text(1, std::string(storage::kMemoryBackupKeyPrefix) + instance.id + ":" + backup.id));
    VARUNO_CHECK(insert.bind_text(2, record::write(backup)));
    VARUNO_CHECK(insert.run());
    instance.memory_mb = memory_mb;
    instance.updated_at = backup.created_at;
    VARUNO_TRY(update, db.prepare("UPDATE instances SET json=?1 WHERE id=?2"));
    VARUNO_CHECK(update.bind_text(1, instances::serialize_instance(instance)));
    VARUNO_CHECK(update.bind_text(2, instance.id));
    VARUNO_CHECK(update.run());
    VARUNO_CHECK(tx.commit());
    return backup;
}

}  // namespace varuno::optimization
