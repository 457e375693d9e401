// The memory change transaction against the real database: the backup it records, its checksum,
// and the refusals that leave both the record and the settings table as they were.
#include "optimization/memory_backup.hpp"

#include <gtest/gtest.h>

#include "instances/instance_store.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

using namespace varuno;

namespace {

struct MemoryChange : ::testing::Test {
    varuno::testing::TempDir dir;
    storage::StoragePaths paths = storage::init_storage(dir / "root").value();
    std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::March / 2 / 2025};

    instances::Instance add(std::uint32_t memory_mb) {
        instances::Instance record;
        record.id = platform::new_uuid_v4();
        record.memory_mb = memory_mb;
        record.updated_at = "2025-03-01T00:00:00+00:00";
        EXPECT_TRUE(instances::upsert_instance(paths, record));
        return record;
    }
    std::size_t backups(const std::string& id) { return storage::list_settings_glob(paths, id).value().size(); }
};

TEST_F(MemoryChange, TheChecksumCoversTheFiveFieldsAsACompactArray) {
    optimization::MemoryBackup backup{"a", "b", "c", 1024, 2048, ""};
    EXPECT_EQ(optimization::memory_backup_checksum(backup),
              platform::digest_hex(platform::HashKind::sha256, R"(["a","b","c",1024,2048])"));
}

TEST_F(MemoryChange, TheNewValueAndTheBackupOfTheOldOneAreWrittenTogether) {
    auto instance = add(2048);
    auto backup = optimization::apply_memory_change(paths, instance.id, instance.updated_at, 4096, now);
    ASSERT_TRUE(backup) << backup.error().message;
    EXPECT_EQ(backup->before_mb, 2048u);
    EXPECT_EQ(backup->after_mb, 4096u);
    EXPECT_EQ(backup->created_at, "2025-03-02T00:00:00+00:00");
    EXPECT_TRUE(optimization::verify_memory_backup(*backup, instance.id));
    auto stored = instances::load_instance(paths, instance.id).value();
    EXPECT_EQ(stored.memory_mb, 4096u);
    EXPECT_EQ(stored.updated_at, backup->created_at);
    EXPECT_EQ(storage::list_settings_glob(paths, instance.id).value(), std::vector{*backup});

    auto tampered = *backup;
    tampered.after_mb = 8192;
    EXPECT_EQ(optimization::verify_memory_backup(tampered, instance.id).error().message,
              optimization::sentence::bad_backup);
    EXPECT_FALSE(optimization::verify_memory_backup(*backup, platform::new_uuid_v4()));
}

TEST_F(MemoryChange, RefusalsChangeNothing) {
    auto instance = add(2048);
    auto outside = add(100);  // a value set before the range was enforced
    struct Case {
        const char* name;
        std::string id, revision;
        std::uint32_t mb;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"not a uuid", "instance", instance.updated_at, 4096, ""},
        {"below the range", instance.id, instance.updated_at, 511, optimization::sentence::memory_range},
        {"above the range", instance.id, instance.updated_at, 65537, optimization::sentence::memory_range},
        {"changed since", instance.id, "2024-01-01T00:00:00+00:00", 4096, optimization::sentence::changed_since},
        {"the same value", instance.id, instance.updated_at, 2048, optimization::sentence::same_memory},
        {"a current value no backup may hold", outside.id, outside.updated_at, 4096,
         optimization::sentence::bad_backup},
        {"no such instance", platform::new_uuid_v4(), instance.updated_at, 4096, "인스턴스를 찾을 수 없습니다."},
    };
    for (const auto& c : cases) {
        auto result = optimization::apply_memory_change(paths, c.id, c.revision, c.mb, now);
        ASSERT_FALSE(result) << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(result.error().message, c.expected) << c.name;
        }
    }
    EXPECT_EQ(instances::load_instance(paths, instance.id).value(), instance);
    EXPECT_EQ(instances::load_instance(paths, outside.id).value(), outside);
    EXPECT_EQ(backups(instance.id) + backups(outside.id), 0u);
}

}  // namespace
