#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "custom_versions/custom_version_store.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "platform/sqlite.hpp"
#include "storage/database.hpp"
#include "support/testing.hpp"

using namespace varuno;

namespace {

// A reader that meets a writer holding the database waits for it, instead of taking the busy
// answer for a missing or damaged record. Another connection holding an exclusive lock blocks
// readers even under WAL.
TEST(CustomVersions, TheLookupWaitsOutAWriterHoldingTheDatabase) {
    varuno::testing::TempDir dir;
    auto paths = storage::init_storage(dir / "root").value();
    const std::string id = "custom-" + platform::new_uuid_v4();
    const std::string text = R"({"id":")" + id + R"("})";
    {
        auto db = storage::open_database(paths).value();
        auto stmt = db.prepare("INSERT INTO custom_versions VALUES(?1,?2,?3,'label','1.20',?1,'now')").value();
        ASSERT_TRUE(stmt.bind_text(1, id) && stmt.bind_text(2, text) &&
                    stmt.bind_text(3, platform::digest_hex(platform::HashKind::sha256, text)));
        ASSERT_TRUE(stmt.run());
    }

    // The store's kept connections hold the shared lock an exclusive writer waits for.
    storage::close_database_connections(paths);
    auto writer = platform::Database::open(paths.data_root / "launcher.sqlite3").value();
    ASSERT_TRUE(writer.execute("PRAGMA locking_mode=EXCLUSIVE"));
    ASSERT_TRUE(writer.execute("BEGIN EXCLUSIVE"));
    auto lookup = std::async(std::launch::async, [&] { return custom_versions::load_custom_version(paths, id); });
    // The lookup is under way and blocked; the writer finishes well inside its busy timeout.
    ASSERT_EQ(lookup.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_TRUE(writer.execute("COMMIT"));
    writer = platform::Database();  // an exclusive connection gives its lock back when closed
    auto loaded = lookup.get();
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((**loaded)["id"], id);
}

}  // namespace
