#include "storage/store.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/record.hpp"
#include "base/uuid.hpp"
#include "platform/sqlite.hpp"
#include "storage/db_support.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::storage;
using varuno::testing::exec;
using varuno::testing::rows;
using varuno::testing::TempDir;

namespace {

const std::string kNotFound(kInstanceNotFoundMessage);
const std::string kId1 = "11111111-1111-4111-8111-111111111111";
const std::string kId2 = "22222222-2222-4222-8222-222222222222";
const std::string kId3 = "33333333-3333-4333-8333-333333333333";

class Store : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("HOME", (tmp_ / "home").c_str(), 1);
        auto p = init_storage(tmp_ / "root");
        ASSERT_TRUE(p) << p.error().message;
        paths_ = *p;
    }

    // Rows as given: the instance record itself belongs to the instances area.
    void put(const std::string& json) {
        const auto id = nlohmann::json::parse(json).at("id").get<std::string>();
        ASSERT_TRUE(upsert_instance_row(paths_, id, json));
    }
    std::vector<std::string> ids() {
        auto list = list_instance_rows(paths_);
        EXPECT_TRUE(list) << list.error().message;
        std::vector<std::string> out;
        for (const auto& row : list.value_or(std::vector<InstanceRow>{})) out.push_back(row.id);
        return out;
    }

    TempDir tmp_;
    StoragePaths paths_;
};

TEST_F(Store, RecordsKeepTableOrderAndEveryMember) {
    EXPECT_EQ(ids(), std::vector<std::string>{});

    put(R"({"id":"a","version":"1.20","name":"첫째","memory_mb":2048})");
    put(R"({"id":"b","version":"1.19"})");
    put(R"({"id":"a","version":"1.21","name":"첫째","memory_mb":4096})");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rows(paths_, "SELECT rowid || ':' || id FROM instances ORDER BY rowid"),
              (std::vector<std::string>{"1:a", "2:b"}));
    // Rows come back as they were stored.
    EXPECT_EQ(
        rows(paths_, "SELECT json FROM instances WHERE id='a'"),
        std::vector<std::string>{R"({"id":"a","version":"1.21","name":"첫째","memory_mb":4096})"});

    ASSERT_TRUE(upsert_server(paths_, {"s", "paper", "42", {}}));
    EXPECT_EQ(load_server(paths_, "s")->software_version, "42");
    EXPECT_EQ(load_server(paths_, "S").error().message, kServerNotFoundMessage);
}

TEST_F(Store, AnUnreadableRowFailsTheWholeListingNamingIt) {
    put(R"({"id":"good","version":"1"})");
    ASSERT_EQ(exec(paths_, "INSERT INTO instances VALUES('bad', x'7b7d')"), "");
    ASSERT_EQ(exec(paths_, "INSERT INTO accounts VALUES('bad', '{}')"), "");
    EXPECT_EQ(list_accounts(paths_).error().message,
              "저장된 계정 기록을 읽을 수 없습니다(bad): missing field `id` at line 1 column 2");

    // A value that is not text at all cannot be read either.
    EXPECT_EQ(list_instance_rows(paths_).error().message,
              "저장된 인스턴스 기록을 읽을 수 없습니다(bad): Invalid column type Blob at index: 1, "
              "name: json");
}

TEST_F(Store, SettingsReadAbsentAsEmpty) {
    EXPECT_EQ(*get_setting(paths_, "never.written"), "");
    ASSERT_TRUE(put_setting(paths_, "empty", ""));
    EXPECT_EQ(*get_setting(paths_, "empty"), "");
    ASSERT_TRUE(put_setting(paths_, "downloads.limit_mib", "5"));
    ASSERT_TRUE(put_setting(paths_, "downloads.limit_mib", "7"));
    EXPECT_EQ(*get_setting(paths_, "downloads.limit_mib"), "7");
    // Keys are data, never SQL.
    ASSERT_TRUE(put_setting(paths_, "x' OR '1'='1", "v"));
    EXPECT_EQ(*get_setting(paths_, "x' OR '1'='1"), "v");
    EXPECT_EQ(*get_setting(paths_, "x"), "");
}

TEST_F(Store, RemovingAnAccountClearsItFromEveryInstanceAtomically) {
    const auto seed = [&] {
        put(R"({"id":"i1","version":"1","account_id":"gone"})");
        put(R"({"id":"i2","version":"1","account_id":"kept"})");
        put(R"({"id":"i3","version":"1","account_id":"gone","name":"x"})");
        ASSERT_TRUE(upsert_account(paths_, {"gone", "gone", "offline", "u", false}));
        ASSERT_TRUE(upsert_account(paths_, {"kept", "kept", "offline", "u", false}));
    };
    seed();
    // A failure at the last step undoes the instance changes made before it.
    ASSERT_EQ(exec(paths_,
                   "CREATE TRIGGER refuse BEFORE DELETE ON accounts BEGIN "
                   "SELECT RAISE(ABORT, 'refused'); END"),
              "");
    const auto before = rows(paths_, "SELECT json FROM instances ORDER BY rowid");
    EXPECT_EQ(remove_account_records(paths_, "gone").error().message, "refused");
    EXPECT_EQ(rows(paths_, "SELECT json FROM instances ORDER BY rowid"), before);
    ASSERT_EQ(exec(paths_, "DROP TRIGGER refuse"), "");

    ASSERT_TRUE(remove_account_records(paths_, "gone"));
    EXPECT_EQ(rows(paths_, "SELECT json FROM instances ORDER BY rowid"),
              (std::vector<std::string>{R"({"id":"i1","version":"1","account_id":null})",
                                        R"({"id":"i2","version":"1","account_id":"kept"})",
                                        R"({"id":"i3","version":"1","account_id":null,"name":"x"})"}));
    EXPECT_EQ(rows(paths_, "SELECT id FROM accounts"), std::vector<std::string>{"kept"});
}

TEST_F(Store, MemoryBackupsOfOneInstance) {
    const auto backup = [](const std::string& id, const std::string& instance) {
        return MemoryBackup{id,   instance, "2025-03-01T09:15:00+00:00",
                            2048, 4096,     std::string(64, 'a')};
    };
    put(R"({"id":")" + kId1 + R"(","version":"1"})");
    put(R"({"id":")" + kId2 + R"(","version":"1"})");
    put(R"({"id":"not-a-uuid","version":"1"})");
    ASSERT_TRUE(
        put_setting(paths_, "memory-backup:" + kId1 + ":b1", record::write(backup("b1", kId1))));
    ASSERT_TRUE(
        put_setting(paths_, "memory-backup:" + kId2 + ":b2", record::write(backup("b2", kId2))));
    ASSERT_TRUE(
        put_setting(paths_, "memory-backup:not-a-uuid:b3", record::write(backup("b3", "x"))));

    auto list = list_settings_glob(paths_, kId1);
    ASSERT_TRUE(list) << list.error().message;
    EXPECT_EQ(*list, std::vector<MemoryBackup>{backup("b1", kId1)});
    EXPECT_EQ(list_settings_glob(paths_, "not-a-uuid").error().message,
              base::parse_uuid("not-a-uuid").error().message);
    EXPECT_EQ(list_settings_glob(paths_, kId3).error().message, kNotFound);
    EXPECT_EQ(list_settings_glob(paths_, "*").error().message,
              base::parse_uuid("*").error().message);

    // Members beyond the six are ignored; a value that does not read fails the listing.
    ASSERT_TRUE(put_setting(paths_, "memory-backup:" + kId2 + ":b4",
                            R"({"id":"b4","instance_id":"i","created_at":"t","before_mb":1,)"
                            R"("after_mb":2,"checksum":"c","extra":true})"));
    EXPECT_EQ(list_settings_glob(paths_, kId2)->size(), 2u);
    ASSERT_TRUE(put_setting(paths_, "memory-backup:" + kId2 + ":b5", R"({"id":"b5"})"));
    EXPECT_EQ(list_settings_glob(paths_, kId2).error().message,
              "missing field `instance_id` at line 1 column 11");
}

TEST_F(Store, Favourites) {
    put(R"({"id":"a","version":"1"})");
    EXPECT_EQ(set_favorite_instance(paths_, "missing", true).error().message, kNotFound);
    ASSERT_TRUE(set_favorite_instance(paths_, "a", true));
    ASSERT_TRUE(set_favorite_instance(paths_, "a", true));
    EXPECT_EQ(*list_favorite_instances(paths_), std::vector<std::string>{"a"});
    ASSERT_TRUE(set_favorite_instance(paths_, "missing", false));
    ASSERT_TRUE(set_favorite_instance(paths_, "a", false));
    EXPECT_EQ(*list_favorite_instances(paths_), std::vector<std::string>{});
}

TEST_F(Store, SnapshotIsACompleteCopyAndNeverOverwrites) {
    ASSERT_TRUE(put_setting(paths_, "k", "v"));
    const auto copy = tmp_ / "copy 스냅샷.sqlite3";
    ASSERT_TRUE(snapshot_database(paths_, copy));
    StoragePaths other{tmp_ / "other", {}};
    fs::create_directories(other.data_root);
    fs::rename(copy, other.data_root / "launcher.sqlite3");
    EXPECT_EQ(*get_setting(other, "k"), "v");
    EXPECT_EQ(rows(other, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"),
              std::vector<std::string>{"5"});

    // A target that holds anything already is left as it is.
    ASSERT_TRUE(snapshot_database(paths_, copy));
    const auto other_file = tmp_ / "other.txt";
    varuno::testing::write_file(other_file, "keep me");
    for (const auto& [target, failure] : {std::pair{copy, "output file already exists"},
                                          std::pair{other_file, "file is not a database"}}) {
        const auto content = varuno::testing::read_file(target);
        auto again = snapshot_database(paths_, target);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().message, failure);
        EXPECT_EQ(varuno::testing::read_file(target), content);
    }
}

TEST_F(Store, ALockedDatabaseIsWaitedFor) {
    auto holder = varuno::testing::raw_db(paths_);
    auto tx = platform::Transaction::begin(holder);
    ASSERT_TRUE(tx) << tx.error().message;
    ASSERT_TRUE(holder.execute("INSERT INTO settings VALUES('held', '1')"));

    // A short wait gives up with SQLite's text while the lock is held...
    auto impatient = platform::Database::open(paths_.data_root / "launcher.sqlite3",
                                              std::chrono::milliseconds(20));
    ASSERT_TRUE(impatient);
    auto refused = impatient->execute("INSERT INTO settings VALUES('k', 'x')");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "database is locked");

    // ...and the store's wait outlasts a lock that is released in time.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(tx->commit());
    });
    auto stored = put_setting(paths_, "k", "v");
    release.join();
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(*get_setting(paths_, "k"), "v");
    EXPECT_EQ(*get_setting(paths_, "held"), "1");
}

TEST_F(Store, ConcurrentSettingWritesLoseNothing) {
    // Every thread writes the same keys, round after round: each write must succeed, and each
    // key must end with the last round of one of the threads, never an older value.
    constexpr int kThreads = 4, kKeys = 5, kRounds = 10;
    auto value = [](int key, int thread, int round) {
        return std::to_string(key) + ":" + std::to_string(thread) + ":" + std::to_string(round);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (int k = 0; k < kKeys; ++k) {
                    auto done =
                        put_setting(paths_, "shared." + std::to_string(k), value(k, t, round));
                    EXPECT_TRUE(done) << done.error().message;
                }
        });
    for (auto& t : threads) t.join();
    const auto stored =
        rows(paths_, "SELECT key, value FROM settings WHERE key GLOB 'shared.*' ORDER BY key");
    ASSERT_EQ(stored.size(), std::size_t(kKeys));
    for (int k = 0; k < kKeys; ++k) {
        bool last_round = false;
        for (int t = 0; t < kThreads; ++t)
            last_round |=
                stored[k] == "shared." + std::to_string(k) + "|" + value(k, t, kRounds - 1);
        EXPECT_TRUE(last_round) << stored[k];
    }
}

TEST(FirstSignedInAccount, TakesTheFirstNotSignedOut) {
    EXPECT_FALSE(first_signed_in_account({}));
    EXPECT_FALSE(first_signed_in_account({{"a", "a", "offline", "u", true}}));
    EXPECT_EQ(first_signed_in_account({{"a", "a", "offline", "u", true}, {"b", "b", "offline", "u", false}, {"c", "c", "offline", "u", false}})->id,
              "b");
}

}  // namespace
