/*
 * Runs init_storage on temporary roots and then inspects the resulting database through separate
 * SQL helpers. The tests cover a new root, a repeated start, the one-time choice of an active
 * account, error texts and the triggers that guard stored JSON. exec gives back an empty string on
 * success and the error text otherwise, so a trigger's refusal can be compared directly. The last
 * test covers the home folder lookup without the fixture.
 */
#include "storage/database.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "storage/db_support.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::storage;
using varuno::testing::exec;
using varuno::testing::rows;
using varuno::testing::TempDir;

namespace {

// A new temporary directory per test keeps databases apart, and HOME points inside it so that
// paths derived from the home folder are predictable.
class Database : public ::testing::Test {
  protected:
    void SetUp() override { setenv("HOME", (tmp_ / "home").c_str(), 1); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a
    // failure the caller goes on with empty paths.
    StoragePaths init(const fs::path& root) {
        auto paths = init_storage(root);
        EXPECT_TRUE(paths) << paths.error().message;
        return paths ? *paths : StoragePaths{};
    }

    // Looks at the top level only, and the set removes any dependence on directory iteration
    // order.
    std::set<std::string> entries(const fs::path& dir) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
        return out;
    }

    // Everything init_storage may change: the schema, the pragmas and the settings.
    std::vector<std::string> state(const StoragePaths& p) {
        // Includes the SQL text of each object, so a rebuilt table with a changed definition shows
        // up even if its name stays the same. The ORDER BY clauses make two snapshots comparable.
        auto out = rows(p, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
        for (auto* sql : {"PRAGMA journal_mode", "PRAGMA user_version",
                          "SELECT key, value FROM settings ORDER BY key"})
            for (auto& r : rows(p, sql)) out.push_back(r);
        return out;
    }

    TempDir tmp_;
};

TEST_F(Database, FreshRootGetsFoldersSchemaAndPragmas) {
    // Missing parents are made, and the canonical path hides the "..".
    const auto p = init(tmp_ / "a" / ".." / "root");
    // The temporary directory may itself be reached through a link, so the expected path is made
    // canonical as well.
    EXPECT_EQ(p.data_root, fs::canonical(tmp_.path()) / "root");
    EXPECT_EQ(p.official_dir, tmp_ / "home" / ".minecraft");
    // The official folder is only worked out from HOME; initialising must not create it.
    EXPECT_FALSE(fs::exists(p.official_dir));

    std::set<std::string> expected(kDataFolders.begin(), kDataFolders.end());
    auto found = entries(p.data_root);
    // The -wal and -shm files come and go with open connections, and erase ignores a name that is
    // absent.
    for (auto db : {"launcher.sqlite3", "launcher.sqlite3-wal", "launcher.sqlite3-shm"})
        found.erase(db);
    EXPECT_EQ(found, expected);
    for (auto name : kDataFolders) EXPECT_TRUE(fs::is_directory(p.data_root / name)) << name;

    // The filter hides SQLite's internal objects, such as automatic indexes. Sorting by type first
    // puts the index before the tables and the tables before the triggers.
    EXPECT_EQ(
        rows(p,
             "SELECT type || ':' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
             "ORDER BY type, name"),
        (std::vector<std::string>{
            "index:play_sessions_instance", "table:accounts", "table:custom_versions",
            "table:favorite_instances", "table:instances", "table:play_sessions", "table:servers",
            "table:settings", "trigger:forget_deleted_favorite_instance",
            "trigger:protect_environment_metadata", "trigger:protect_imported_version_metadata",
            "trigger:protect_server_software_metadata", "trigger:protect_shared_source"}));
    // Each row reads name, type, not-null flag, primary key position. "id TEXT 0 1" is thus a
    // primary key without a NOT NULL clause, which SQLite reports as 0.
    EXPECT_EQ(rows(p,
                   "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || pk FROM "
                   "pragma_table_info('custom_versions')"),
              (std::vector<std::string>{"id TEXT 0 1", "json TEXT 1 0", "sha256 TEXT 1 0",
                                        "label TEXT 1 0", "base TEXT 1 0", "source_sha256 TEXT 1 0",
                                        "created TEXT 1 0"}));
    // The last part is the default as SQL text, so 'running' keeps its quotes, and "-" stands for
    // a column without a default.
    EXPECT_EQ(rows(p,
                   "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                   "IFNULL(dflt_value, '-') FROM pragma_table_info('play_sessions')"),
              (std::vector<std::string>{"run TEXT 0 -", "instance TEXT 1 -", "name TEXT 1 -",
                                        "started TEXT 1 -", "seconds INTEGER 1 0",
                                        "checkpoint INTEGER 1 -", "state TEXT 1 'running'"}));
    EXPECT_EQ(rows(p, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(rows(p, "PRAGMA user_version"),
              std::vector<std::string>{std::to_string(kSchemaVersion)});
    // With no accounts, only the marker is stored; there is no row for an active account.
    EXPECT_EQ(rows(p, "SELECT key || '=' || value FROM settings"),
              std::vector<std::string>{"active_account_initialized=1"});
}

TEST_F(Database, SecondRunChangesNothing) {
    const auto first = init(tmp_ / "root");
    const auto before = state(first);
    // Taken after state() in both runs, so that reading the database affects the -wal and -shm
    // files alike before the folder listings are compared.
    const auto folders = entries(first.data_root);
    const auto second = init(tmp_ / "root");
    EXPECT_EQ(second.data_root, first.data_root);
    EXPECT_EQ(state(second), before);
    EXPECT_EQ(entries(second.data_root), folders);
}

TEST_F(Database, ActiveAccountIsChosenOncePerDatabase) {
    // The last Account field marks an account as signed out. In the first case "a" is stored first
    // but signed out, so "b" must be chosen.
    struct Case {
        const char* name;
        std::vector<Account> accounts;
        std::string chosen;  // empty: none
    } cases[] = {
        {"signed-out first, signed-in second", {{"a", "a", "offline", "u", true}, {"b", "b", "offline", "u", false}}, "b"},
        {"only signed out", {{"a", "a", "offline", "u", true}, {"b", "b", "offline", "u", true}}, ""},
        {"no accounts", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The choice sticks to a database, so each case needs its own.
        TempDir dir;
        const auto p = init(dir / "root");
        // Forget the first start's choice and store the accounts the case starts with.
        ASSERT_EQ(exec(p, "DELETE FROM settings"), "");
        for (const auto& a : c.accounts) ASSERT_TRUE(upsert_account(p, a));

        init(dir / "root");
        // Having no active account must read back as an empty string.
        EXPECT_EQ(*get_setting(p, kActiveAccountKey), c.chosen);
        // The marker is set even when nobody could be chosen, and that is what keeps later starts
        // from choosing.
        EXPECT_EQ(*get_setting(p, kActiveAccountInitializedKey), "1");

        // The choice is never repeated, even when an account could now be chosen.
        ASSERT_TRUE(upsert_account(p, {"late", "late", "offline", "u", false}));
        // "late" is signed in, so in the last two cases a repeated choice would pick it and the
        // empty value would change.
        init(dir / "root");
        EXPECT_EQ(*get_setting(p, kActiveAccountKey), c.chosen);
    }
}

TEST_F(Database, FailuresCarryTheSystemText) {
    varuno::testing::write_file(tmp_ / "file", "x");
    // A regular file stands where a parent folder is needed, so creating the root fails with
    // ENOTDIR.
    auto paths = init_storage(tmp_ / "file" / "root");
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error().message, os_error_text(ENOTDIR));

    // A damaged database file fails with SQLite's text.
    fs::create_directories(tmp_ / "bad");
    // The content must not be empty: SQLite accepts a zero-length file as a new database, whereas
    // these bytes lack its header.
    varuno::testing::write_file(tmp_ / "bad" / "launcher.sqlite3", std::string(4096, 'x'));
    paths = init_storage(tmp_ / "bad");
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error().message, "file is not a database");
}

TEST_F(Database, EachTriggerRefusesWithItsSentence) {
    const auto p = init(tmp_ / "root");
    // On an existing id this takes the UPDATE branch, so the update triggers fire; the row is not
    // deleted and inserted again.
    const std::string upsert_instance_sql =
        "INSERT INTO instances VALUES(?1,?2) ON CONFLICT(id) DO UPDATE SET json=excluded.json";
    const std::string upsert_server_sql =
        "INSERT INTO servers VALUES(?1,?2) ON CONFLICT(id) DO UPDATE SET json=excluded.json";
    struct Case {
        const char* name;
        bool server;
        // An empty refusal means the update must succeed. For instances, a missing key differs
        // from an explicit null: replacing a shared environment with {} is refused, but
        // {"environment":null} is accepted. For servers, null counts as dropped, so
        // "software_version":null is refused when the old value was "1", while changing "paper" to
        // "fabric" is allowed.
        std::string old_json, new_json, refusal;
    } cases[] = {
        {"shared environment dropped", false, R"({"environment":{"mode":"shared"}})", R"({})",
         std::string(kEnvironmentMetadataMessage)},
        {"integrated environment dropped", false, R"({"environment":{"mode":"integrated"}})",
         R"({"x":1})", std::string(kEnvironmentMetadataMessage)},
        {"isolated with shares dropped", false, R"({"environment":{"shares":[{}]}})", R"({})",
         std::string(kEnvironmentMetadataMessage)},
        {"shared environment set to null", false, R"({"environment":{"mode":"shared"}})",
         R"({"environment":null})", ""},
        {"isolated without shares dropped", false, R"({"environment":{"mode":null,"shares":[]}})",
         R"({})", ""},
        {"imported version dropped", false, R"({"imported_version":{"id":"1.20"}})", R"({})",
         std::string(kImportedVersionMessage)},
        {"imported version set to null", false, R"({"imported_version":{"id":"1.20"}})",
         R"({"imported_version":null})", ""},
        {"null imported version dropped", false, R"({"imported_version":null})", R"({})", ""},
        {"server software dropped", true, R"({"software":"paper","software_version":"1"})",
         R"({"software_version":"1"})", std::string(kServerSoftwareMessage)},
        {"server build dropped", true, R"({"software":"paper","software_version":"1"})",
         R"({"software":"paper","software_version":null})", std::string(kServerSoftwareMessage)},
        {"server software kept", true, R"({"software":"paper"})",
         R"({"software":"fabric","software_version":"2"})", ""},
        {"vanilla server dropped", true, R"({"software":"vanilla"})", R"({})", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id per case makes the first statement an insert and the second an update of that
        // same row.
        const std::string id = "id" + std::to_string(n++);
        const auto& sql = c.server ? upsert_server_sql : upsert_instance_sql;
        ASSERT_EQ(exec(p, sql, {id, c.old_json}), "");
        EXPECT_EQ(exec(p, sql, {id, c.new_json}), c.refusal);
        const auto table = c.server ? "SELECT json FROM servers WHERE id=?1"
                                    : "SELECT json FROM instances WHERE id=?1";
        // A refused update must leave the old JSON in place, and an accepted one must have stored
        // the new JSON.
        EXPECT_EQ(rows(p, table, {id}),
                  std::vector<std::string>{c.refusal.empty() ? c.new_json : c.old_json});
    }
}

TEST_F(Database, SharedSourceCannotBeDeletedAndFavouritesFollowDeletes) {
    const auto p = init(tmp_ / "root");
    // The lambda returns void, so ASSERT works here, but a failure leaves only the lambda and the
    // test goes on.
    const auto add = [&](std::string id, std::string json) {
        ASSERT_EQ(exec(p, "INSERT INTO instances VALUES(?1,?2)", {id, json}), "");
    };
    add("src", "{}");
    add("whole", R"({"environment":{"mode":"shared","source_instance_id":"src"}})");
    // The plain string "x" has no source and must be skipped without hiding the object after it.
    // This row is added before "src2" exists, so an insert does not require the source to be
    // present.
    add("folders",
        R"({"environment":{"shares":["x",{"folder":"mods","source_instance_id":"src2"}]}})");
    add("src2", "{}");
    add("self", R"({"environment":{"source_instance_id":"self"}})");
    // Stays in the table during all the deletes below, so a trigger that scans other rows must
    // cope with text that is not JSON.
    add("broken", "{not json");
    const std::string del = "DELETE FROM instances WHERE id=?1";
    const std::string refusal(kSharedSourceMessage);
    // "src" is held by the source of a whole environment and "src2" by a single entry in shares;
    // either form blocks the delete.
    EXPECT_EQ(exec(p, del, {"src"}), refusal);
    EXPECT_EQ(exec(p, del, {"src2"}), refusal);

    // Naming itself does not protect a row, and a damaged row protects nothing.
    ASSERT_TRUE(set_favorite_instance(p, "self", true));
    EXPECT_EQ(exec(p, del, {"self"}), "");
    // Deleting the instance must also remove its favourite row, which nothing here deletes
    // directly.
    EXPECT_EQ(rows(p, "SELECT instance_id FROM favorite_instances"), std::vector<std::string>{});

    // Protection ends with the last row that names the source: once "whole" is gone "src" can go,
    // and likewise "folders" before "src2".
    EXPECT_EQ(exec(p, del, {"whole"}), "");
    EXPECT_EQ(exec(p, del, {"src"}), "");
    EXPECT_EQ(exec(p, del, {"folders"}), "");
    EXPECT_EQ(exec(p, del, {"src2"}), "");
}

}  // namespace

TEST(HomeFolder, FallsBackToThePasswordDatabase) {
    const char* saved = getenv("HOME");
    // Copied before setenv, since changing the variable may invalidate the pointer from getenv.
    const std::string keep = saved ? saved : "";
    // HOME is set but empty, which must be treated as giving no home folder.
    setenv("HOME", "", 1);
    auto home = varuno::storage::home_folder();
    ASSERT_TRUE(home) << home.error().message;
    EXPECT_EQ(*home, fs::path(getpwuid(getuid())->pw_dir));
    setenv("HOME", keep.c_str(), 1);
}
