#pragma once
// Store operations: every read and write of the database goes through these. Each takes a
// connection of the calling thread (open_database), binds every value as a parameter and lets
// the connection go before it returns.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "storage/database.hpp"
#include "storage/records.hpp"

namespace varuno::storage {

inline constexpr std::string_view kInstanceNotFoundMessage = "인스턴스를 찾을 수 없습니다.";
inline constexpr std::string_view kServerNotFoundMessage = "서버를 찾을 수 없습니다.";
inline constexpr std::string_view kMemoryBackupKeyPrefix = "memory-backup:";

// One stored row: its id and the record's JSON text, not read yet (the instance and server
// records belong to their areas).
struct RecordRow {
    std::string id;
    std::string json;
};
using InstanceRow = RecordRow;

// Record tables, in table order (the order in which each id was first stored). One document that
// does not read fails the whole listing with a sentence naming its row.
Result<std::vector<InstanceRow>> list_instance_rows(const StoragePaths& paths);
Result<std::vector<Account>> list_accounts(const StoragePaths& paths);
Result<std::vector<LocalServer>> list_servers(const StoragePaths& paths);
Result<std::vector<RecordRow>> list_server_rows(const StoragePaths& paths);

// The sentence of a stored instance row that does not read, naming the row.
Failure unreadable_instance_row(std::string_view id, std::string_view detail);
Failure unreadable_server_row(std::string_view id, std::string_view detail);

// The record whose id equals `id` byte for byte.
Result<LocalServer> load_server(const StoragePaths& paths, std::string_view id);

// Insert or replace by id; a replaced row keeps its place in table order.
Status upsert_instance_row(const StoragePaths& paths, std::string_view id, std::string_view json);
// Deletes one instance row; a trigger's refusal is the failure.
Status delete_instance_row(const StoragePaths& paths, std::string_view id);
Status upsert_account(const StoragePaths& paths, const Account& account);
Status upsert_server(const StoragePaths& paths, const LocalServer& server);
Status upsert_server_row(const StoragePaths& paths, std::string_view id, std::string_view json);

// Deletes the account row and sets `account_id` to null in every instance naming it, all or
// nothing.
Status remove_account_records(const StoragePaths& paths, std::string_view account_id);

// The value of a settings key; the empty text when the key was never written.
Result<std::string> get_setting(const StoragePaths& paths, std::string_view key);
Status put_setting(const StoragePaths& paths, std::string_view key, std::string_view value);

// The memory backups recorded for an instance; `instance_id` must be a UUID of an existing
// instance.
Result<std::vector<MemoryBackup>> list_settings_glob(const StoragePaths& paths,
                                                     std::string_view instance_id);
// The same rows unread: each key with its stored value, in row order.
struct SettingRow {
    std::string key;
    std::string value;
};
Result<std::vector<SettingRow>> memory_backup_rows(const StoragePaths& paths,
                                                   std::string_view instance_id);

Result<std::vector<std::string>> list_favorite_instances(const StoragePaths& paths);
// Adding needs an existing instance; removing an id that is no favourite succeeds.
Status set_favorite_instance(const StoragePaths& paths, std::string_view instance_id,
                             bool favorite);

// A complete, consistent copy of the database into `target`, which must not hold data yet.
Status snapshot_database(const StoragePaths& paths, const std::filesystem::path& target);

}  // namespace varuno::storage
