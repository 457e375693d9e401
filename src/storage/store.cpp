/*
 * Turns store operations into SQL on a database handle opened for the one call. Typed listings
 * pass through two layers: one collects each row's id and raw JSON, the next decodes that JSON
 * into records; typed writes run the other way, from record to JSON to an insert that updates on a
 * clash of ids. Both layers take their statements and the wording of failures from one constant
 * per table. Settings, favourites, account removal and the snapshot bring their own SQL. Nothing
 * is remembered between calls, so two calls in a row are two separate steps for the database.
 */
#include "storage/store.hpp"

#include <fmt/format.h>

#include "base/record.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"

namespace varuno::storage {

namespace {

using platform::Database;

// The three record tables. The listing text is fixed per table, so no table name ever comes from
// input.
struct RecordTable {
    // Must select the id first and the JSON second: list_rows_on reads the columns by position.
    const char* list_sql;
    const char* upsert_sql;
    std::string_view kind;  // how the failure sentence names a row of this table
};

// DO UPDATE changes the existing row in place, so it keeps its rowid and its place in the listing;
// INSERT OR REPLACE would delete and insert it anew. VALUES without column names needs a table of
// exactly two columns, id and then json.
constexpr RecordTable kInstances{
    "SELECT id, json FROM instances ORDER BY rowid",
    "INSERT INTO instances VALUES(?1,?2) ON CONFLICT(id) DO UPDATE SET json=excluded.json",
    "인스턴스"};
constexpr RecordTable kAccounts{
    "SELECT id, json FROM accounts ORDER BY rowid",
    "INSERT INTO accounts VALUES(?1,?2) ON CONFLICT(id) DO UPDATE SET json=excluded.json", "계정"};
constexpr RecordTable kServers{
    "SELECT id, json FROM servers ORDER BY rowid",
    "INSERT INTO servers VALUES(?1,?2) ON CONFLICT(id) DO UPDATE SET json=excluded.json", "서버"};

Failure unreadable_row(const RecordTable& table, std::string_view id, std::string_view detail) {
    return Failure(fmt::format("저장된 {} 기록을 읽을 수 없습니다({}): {}", table.kind,
                               base::decode_output_line(id), detail));
}

// Reads every row first and decodes afterwards, so a decoding failure never leaves a statement
// half-stepped on a connection the caller keeps using.
Result<std::vector<InstanceRow>> list_rows_on(Database& db, const RecordTable& table) {
    VARUNO_TRY(stmt, db.prepare(table.list_sql));
    std::vector<InstanceRow> rows;
    // Ends with every row or with a failure, since an error from step() leaves the function and
    // drops what was gathered so far.
    for (;;) {
        VARUNO_TRY(more, stmt.step());
        if (!more) break;
        std::string id = stmt.column_text(0);
        auto json = stmt.text_column(1);
        if (!json) return std::unexpected(unreadable_row(table, id, json.error().message));
        rows.push_back({std::move(id), std::move(*json)});
    }
    return rows;
}

template <class T>
Result<std::vector<T>> list_records_on(Database& db, const RecordTable& table) {
    VARUNO_TRY(rows, list_rows_on(db, table));
    std::vector<T> records;
    records.reserve(rows.size());
    for (const auto& row : rows) {
        auto record = record::read<T>(row.json);
        if (!record) return std::unexpected(unreadable_row(table, row.id, record.error().message));
        records.push_back(std::move(*record));
    }
    return records;
}

template <class T>
Result<std::vector<T>> list_records(const StoragePaths& paths, const RecordTable& table) {
    VARUNO_TRY(db, open_database(paths));
    return list_records_on<T>(db, table);
}

template <class T>
Result<T> load_record(const StoragePaths& paths, const RecordTable& table, std::string_view id,
                      std::string_view not_found) {
    // Decodes the whole table and then compares the id inside each record, not the id column. A
    // document of another row that does not read therefore fails this load too.
    VARUNO_TRY(records, list_records<T>(paths, table));
    for (auto& r : records)
        if (r.id == id) return std::move(r);
    return fail(std::string(not_found));
}

// Shared by the record tables and the settings, so `sql` must take its key as ?1 and its text as
// ?2.
Status run_upsert(Database& db, const char* sql, std::string_view id, std::string_view json) {
    VARUNO_TRY(stmt, db.prepare(sql));
    VARUNO_CHECK(stmt.bind_text(1, id));
    VARUNO_CHECK(stmt.bind_text(2, json));
    return stmt.run();
}

template <class T>
Status upsert_record(const StoragePaths& paths, const RecordTable& table, const T& value) {
    // The id column is filled from the record's own id, so the caller cannot pass a different one.
    const std::string json = record::write(value);
    VARUNO_TRY(db, open_database(paths));
    return run_upsert(db, table.upsert_sql, value.id, json);
}

}  // namespace

Result<std::vector<InstanceRow>> list_instance_rows(const StoragePaths& paths) {
    VARUNO_TRY(db, open_database(paths));
    return list_rows_on(db, kInstances);
}

Failure unreadable_instance_row(std::string_view id, std::string_view detail) {
    return unreadable_row(kInstances, id, detail);
}
Failure unreadable_server_row(std::string_view id, std::string_view detail) {
    return unreadable_row(kServers, id, detail);
}
Result<std::vector<RecordRow>> list_server_rows(const StoragePaths& paths) {
    VARUNO_TRY(db, open_database(paths));
    return list_rows_on(db, kServers);
}
Result<std::vector<Account>> list_accounts(const StoragePaths& paths) {
    return list_records<Account>(paths, kAccounts);
}
Result<std::vector<LocalServer>> list_servers(const StoragePaths& paths) {
    return list_records<LocalServer>(paths, kServers);
}

Result<LocalServer> load_server(const StoragePaths& paths, std::string_view id) {
    return load_record<LocalServer>(paths, kServers, id, kServerNotFoundMessage);
}

// Stores the text as given: nothing here decodes `json` or compares an id inside it with `id`.
Status upsert_instance_row(const StoragePaths& paths, std::string_view id, std::string_view json) {
    VARUNO_TRY(db, open_database(paths));
    return run_upsert(db, kInstances.upsert_sql, id, json);
}
Status delete_instance_row(const StoragePaths& paths, std::string_view id) {
    VARUNO_TRY(db, open_database(paths));
    VARUNO_TRY(stmt, db.prepare("DELETE FROM instances WHERE id=?1"));
    VARUNO_CHECK(stmt.bind_text(1, id));
    return stmt.run();
}

Status upsert_account(const StoragePaths& paths, const Account& account) {
    return upsert_record(paths, kAccounts, account);
}
Status upsert_server(const StoragePaths& paths, const LocalServer& server) {
    return upsert_record(paths, kServers, server);
}

Status upsert_server_row(const StoragePaths& paths, std::string_view id, std::string_view json) {
    VARUNO_TRY(db, open_database(paths));
    return run_upsert(db, kServers.upsert_sql, id, json);
}

Status remove_account_records(const StoragePaths& paths, std::string_view account_id) {
    VARUNO_TRY(db, open_database(paths));
    // Immediate mode takes SQLite's write lock before the first statement, so no other writer can
    // come between the update and the delete. Neither change lasts unless the commit at the end is
    // reached.
    VARUNO_TRY(tx, platform::Transaction::begin(db, platform::TransactionMode::immediate));
    // json_set keeps every other member and its place, so the row stays as its writer made it.
    VARUNO_TRY(update, db.prepare("UPDATE instances SET json=json_set(json,'$.account_id',json('null')) "
                                  "WHERE json_extract(json,'$.account_id')=?1"));
    // For account 7, a row {"account_id":"7"} becomes {"account_id":null}; json('null') makes it a
    // JSON null, where a plain 'null' would be stored as a string. An instance with a null or
    // absent account_id extracts as SQL NULL, which equals nothing, so it is left alone. Malformed
    // JSON in a row makes the statement fail, and the account then stays.
    VARUNO_CHECK(update.bind_text(1, account_id));
    VARUNO_CHECK(update.run());
    VARUNO_TRY(remove, db.prepare("DELETE FROM accounts WHERE id=?1"));
    VARUNO_CHECK(remove.bind_text(1, account_id));
    VARUNO_CHECK(remove.run());
    return tx.commit();
}

Result<std::string> get_setting(const StoragePaths& paths, std::string_view key) {
    VARUNO_TRY(db, open_database(paths));
    VARUNO_TRY(value,
               platform::query_single_text(db, "SELECT value FROM settings WHERE key=?1", key));
    // A key stored with an empty value and a key never stored look the same to the caller.
    return value.value_or(std::string());
}

Status put_setting(const StoragePaths& paths, std::string_view key, std::string_view value) {
    VARUNO_TRY(db, open_database(paths));
    return run_upsert(db,
                      "INSERT INTO settings VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET "
                      "value=excluded.value",
                      key, value);
}

Result<std::vector<SettingRow>> memory_backup_rows(const StoragePaths& paths,
                                                   std::string_view instance_id) {
    // A UUID holds none of the pattern characters * ? [, so the id matches only itself.
    VARUNO_CHECK(base::parse_uuid(instance_id));
    VARUNO_TRY(db, open_database(paths));
    // Without this lookup an unknown instance would give an empty list, just like a known one
    // without backups.
    VARUNO_TRY(stored, platform::query_single_text(db, "SELECT id FROM instances WHERE id=?1", instance_id));
    if (!stored) return fail(std::string(kInstanceNotFoundMessage));
    VARUNO_TRY(stmt, db.prepare("SELECT key, value FROM settings WHERE key GLOB ?1"));
    // The colon after the id closes it off: for id X the pattern is memory-backup:X:*, which
    // matches memory-backup:X:1 but not memory-backup:X. GLOB heeds letter case, so the id must be
    // spelled as it is in the key.
    VARUNO_CHECK(stmt.bind_text(1, fmt::format("{}{}:*", kMemoryBackupKeyPrefix, instance_id)));
    std::vector<SettingRow> rows;
    for (;;) {
        VARUNO_TRY(more, stmt.step());
        if (!more) break;
        rows.push_back({stmt.column_text(0), stmt.column_text(1)});
    }
    return rows;
}

Result<std::vector<MemoryBackup>> list_settings_glob(const StoragePaths& paths,
                                                     std::string_view instance_id) {
    VARUNO_TRY(rows, memory_backup_rows(paths, instance_id));
    std::vector<MemoryBackup> backups;
    for (const auto& row : rows) {
        // The first value that does not read ends the listing with the reader's own error, which
        // is not extended with the key. A caller that needs the key takes memory_backup_rows.
        VARUNO_TRY(backup, record::read<MemoryBackup>(row.value));
        backups.push_back(std::move(backup));
    }
    return backups;
}

Result<std::vector<std::string>> list_favorite_instances(const StoragePaths& paths) {
    VARUNO_TRY(db, open_database(paths));
    // No ORDER BY, so callers must not rely on the order of the ids.
    VARUNO_TRY(stmt, db.prepare("SELECT instance_id FROM favorite_instances"));
    std::vector<std::string> ids;
    for (;;) {
        VARUNO_TRY(more, stmt.step());
        if (!more) break;
        ids.push_back(stmt.column_text(0));
    }
    return ids;
}

Status set_favorite_instance(const StoragePaths& paths, std::string_view instance_id,
                             bool favorite) {
    VARUNO_TRY(db, open_database(paths));
    if (!favorite) {
        VARUNO_TRY(stmt, db.prepare("DELETE FROM favorite_instances WHERE instance_id=?1"));
        VARUNO_CHECK(stmt.bind_text(1, instance_id));
        return stmt.run();
    }
    // Copies the id from `instances`, so an unknown id inserts nothing; a present favourite is
    // rewritten with the same value and so counts as changed.
    VARUNO_TRY(stmt,
               db.prepare("INSERT INTO favorite_instances SELECT id FROM instances WHERE id=?1\n"
                          "                 ON CONFLICT(instance_id) DO UPDATE SET "
                          "instance_id=excluded.instance_id"));
    // With DO NOTHING a favourite already present would count zero changes and be reported below
    // as a missing instance. The WHERE also keeps SQLite from reading ON CONFLICT as the ON of a
    // join.
    VARUNO_CHECK(stmt.bind_text(1, instance_id));
    VARUNO_CHECK(stmt.run());
    // changes() speaks of the latest write on this connection, so no other write may come before
    // this test.
    if (db.changes() == 0) return fail(std::string(kInstanceNotFoundMessage));
    return {};
}

Status snapshot_database(const StoragePaths& paths, const std::filesystem::path& target) {
    VARUNO_TRY(db, open_database(paths));
    // Copies through SQLite and not file by file, so content still in a write-ahead log is
    // included. It cannot run inside an open transaction.
    VARUNO_TRY(stmt, db.prepare("VACUUM INTO ?1"));
    VARUNO_CHECK(stmt.bind_text(1, base::decode_output_line(target.native())));
    return stmt.run();
}

}  // namespace varuno::storage
