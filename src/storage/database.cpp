/*
 * Prepares a data root so that it can be used at every start, and hands out the connections to its
 * database. The entry point makes the folders, resolves the root to its canonical form, then runs
 * batches of SQL that create only what is missing. Tables come before the triggers that name them,
 * and the one-time account choice comes after both because it reads and writes those tables. Any
 * failed step ends the sequence with its error, and since finished steps can be repeated, the next
 * start simply goes through them again.
 */
#include "storage/database.hpp"

#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "storage/data_root.hpp"
#include "storage/records.hpp"
#include "storage/store.hpp"

namespace varuno::storage {

namespace {

std::string tables_batch() {
    return fmt::format(R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS instances (id TEXT PRIMARY KEY, json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS servers (id TEXT PRIMARY KEY, json TEXT NOT NULL);
PRAGMA user_version={};
)sql",
                       kSchemaVersion);
}

// The refusing triggers keep documents written by a newer launcher from losing what this one
// does not manage. The sentences are constants, never input.
std::string triggers_batch() {
    // The four messages fill the placeholders by position and land inside single-quoted SQL, so
    // their order matters and none may contain an apostrophe. IF NOT EXISTS keeps a trigger that
    // is already in the database, so editing a body here does not change existing databases. The
    // CASE on share.type is needed because json_each yields a string element as bare text, on
    // which json_extract would raise an error. json_type gives SQL NULL only for an absent key:
    // replacing {"environment":{"mode":"shared"}} with {} is refused, while an explicit
    // "environment":null passes.
    return fmt::format(R"sql(
CREATE TRIGGER IF NOT EXISTS protect_shared_source
BEFORE DELETE ON instances
WHEN EXISTS (
    SELECT 1 FROM instances AS other
    WHERE other.id <> OLD.id AND json_valid(other.json) AND (
        json_extract(other.json, '$.environment.source_instance_id') = OLD.id
        OR (json_type(other.json, '$.environment.shares') = 'array' AND EXISTS (
            SELECT 1 FROM json_each(other.json, '$.environment.shares') AS share
            WHERE CASE WHEN share.type = 'object'
                       THEN json_extract(share.value, '$.source_instance_id') END = OLD.id))))
BEGIN
    SELECT RAISE(ABORT, '{}');
END;
CREATE TRIGGER IF NOT EXISTS protect_environment_metadata
BEFORE UPDATE OF json ON instances
WHEN (COALESCE(json_extract(OLD.json, '$.environment.mode'), 'isolated') <> 'isolated'
      OR COALESCE(json_array_length(OLD.json, '$.environment.shares'), 0) > 0)
     AND json_type(NEW.json, '$.environment') IS NULL
BEGIN
    SELECT RAISE(ABORT, '{}');
END;
CREATE TRIGGER IF NOT EXISTS protect_imported_version_metadata
BEFORE UPDATE OF json ON instances
WHEN json_extract(OLD.json, '$.imported_version') IS NOT NULL
     AND json_type(NEW.json, '$.imported_version') IS NULL
BEGIN
    SELECT RAISE(ABORT, '{}');
END;
CREATE TRIGGER IF NOT EXISTS protect_server_software_metadata
BEFORE UPDATE OF json ON servers
WHEN COALESCE(json_extract(OLD.json, '$.software'), 'vanilla') <> 'vanilla'
     AND (json_type(NEW.json, '$.software') IS NULL
          OR json_extract(NEW.json, '$.software_version') IS NULL)
BEGIN
    SELECT RAISE(ABORT, '{}');
END;
CREATE TABLE IF NOT EXISTS favorite_instances (instance_id TEXT PRIMARY KEY);
CREATE TRIGGER IF NOT EXISTS forget_deleted_favorite_instance
AFTER DELETE ON instances
BEGIN
    DELETE FROM favorite_instances WHERE instance_id = OLD.id;
END;
)sql",
                       kSharedSourceMessage, kEnvironmentMetadataMessage, kImportedVersionMessage,
                       kServerSoftwareMessage);
}

// The UNIQUE source_sha256 allows one row per source digest; sha256 itself may repeat between
// rows.
constexpr const char* kCustomVersionsBatch = R"sql(
CREATE TABLE IF NOT EXISTS custom_versions (
    id TEXT PRIMARY KEY,
    json TEXT NOT NULL,
    sha256 TEXT NOT NULL,
    label TEXT NOT NULL,
    base TEXT NOT NULL,
    source_sha256 TEXT NOT NULL UNIQUE,
    created TEXT NOT NULL
);
)sql";

// Kept apart from the other tables because create_play_sessions_table also runs it on its own.
constexpr const char* kPlaySessionsBatch =
    "CREATE TABLE IF NOT EXISTS play_sessions(run TEXT PRIMARY KEY, instance TEXT NOT NULL, name TEXT NOT NULL, "
    "started TEXT NOT NULL, seconds INTEGER NOT NULL DEFAULT 0, checkpoint INTEGER NOT NULL, state TEXT NOT NULL "
    "DEFAULT 'running'); CREATE INDEX IF NOT EXISTS play_sessions_instance ON play_sessions(instance);";

// A folder that already exists is not an error: create_directories sets the code only when the
// folder cannot be made.
Status create_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail_os(ec.value());
    return {};
}

Status run_batch(const StoragePaths& paths, const char* sql) {
    VARUNO_TRY(db, open_database(paths));
    return db.execute(sql);
}

// The account is stored before the marker. If the process ends between the two writes, the marker
// is still empty and the next start chooses again; in the reverse order the choice would be lost
// for good.
Status choose_active_account(const StoragePaths& paths) {
    VARUNO_TRY(initialized, get_setting(paths, kActiveAccountInitializedKey));
    if (!initialized.empty()) return {};
    VARUNO_TRY(accounts, list_accounts(paths));
    if (auto account = first_signed_in_account(std::move(accounts)))
        VARUNO_CHECK(put_setting(paths, kActiveAccountKey, account->id));
    // Written also when nobody qualified: the choice is made once per database.
    return put_setting(paths, kActiveAccountInitializedKey, "1");
}

}  // namespace

// Must build the same path as close_database_connections, which finds the kept connections by it.
Result<platform::Database> open_database(const StoragePaths& paths) {
    return platform::Database::open_kept(paths.data_root / kDatabaseFile);
}

void close_database_connections(const StoragePaths& paths) {
    platform::close_kept_connections(paths.data_root / kDatabaseFile);
}

Result<std::filesystem::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    // sysconf returns -1 when it has no limit to suggest, and 16384 bytes are used instead. ERANGE
    // means the entry did not fit, so the buffer doubles, for example from 16384 to 32768, until
    // it does. Any other error leaves `found` null and ends in the message below.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || !*found->pw_dir) return fail(std::string(kNoHomeMessage));
    // pw_dir points into `buffer`, so the path has to copy it before the function returns.
    return std::filesystem::path(found->pw_dir);
}

Status create_play_sessions_table(const StoragePaths& paths) {
    return run_batch(paths, kPlaySessionsBatch);
}

Result<StoragePaths> init_storage(const std::filesystem::path& data_root) {
    VARUNO_CHECK(create_folder(data_root));
    for (auto name : kDataFolders) VARUNO_CHECK(create_folder(data_root / name));

    StoragePaths paths;
    std::error_code ec;
    // canonical fails on a path that does not exist, so the folders are made first. Every later
    // database path is built from this resolved form, also when the caller passed a root that
    // leads through a symbolic link.
    paths.data_root = std::filesystem::canonical(data_root, ec);
    if (ec) return fail_os(ec.value());
    VARUNO_TRY(home, home_folder());
    paths.official_dir = home / kOfficialFolder;

    VARUNO_CHECK(run_batch(paths, tables_batch().c_str()));
    VARUNO_CHECK(run_batch(paths, triggers_batch().c_str()));
    VARUNO_CHECK(run_batch(paths, kCustomVersionsBatch));
    VARUNO_CHECK(choose_active_account(paths));
    VARUNO_CHECK(create_play_sessions_table(paths));
    return paths;
}

}  // namespace varuno::storage
