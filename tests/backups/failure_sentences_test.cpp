// Failures on the backup roads that the system or a library reports, told as the road's own
// sentence naming the file: a file gone while a snapshot copies it, and a restore that cannot
// write the launcher's database while another program holds its write lock.
#include <gtest/gtest.h>

#include "backups/backup_fixture.hpp"
#include "backups/snapshot_create.hpp"
#include "platform/sqlite.hpp"

namespace fs = std::filesystem;
using namespace varuno;
namespace vt = varuno::testing;

namespace {

struct FailureSentences : vt::BackupFixture {};

const vt::Tree kFolder = {{"options.txt", "fov:90\n"},
                          {"saves/", ""},
                          {"saves/월드/", ""},
                          {"saves/월드/level.dat", std::string(70'000, 'x')},
                          {"saves/월드/region/r.0.0.mca", "region"}};

TEST_F(FailureSentences, AFileRemovedWhileASnapshotCopiesIsNamed) {
    vt::write_tree(game_dir(), kFolder);
    const auto gone = game_dir() / "saves/월드/region/r.0.0.mca";
    stop();
    app::CoreOptions options;
    options.on_step = [&](std::string_view step, const fs::path&) {
        if (step == backups::step::snapshot_file_copied && fs::exists(gone)) fs::remove(gone);
    };
    start(options);
    EXPECT_EQ(outcome(call("create_backup",
                           {{"kind", "instance"}, {"id", instance_id}, {"description", ""}})),
              "백업하는 동안 파일이 없어졌습니다: " + gone.string() +
                  ". 원본은 변경하지 않았습니다. 다시 시도해 주세요.");
    EXPECT_TRUE(staging_left().empty());
}

TEST_F(FailureSentences, ARestoreWhileAnotherProgramHoldsTheDatabaseSaysSoAndIsSettledLater) {
    vt::write_tree(game_dir(), kFolder);
    const auto saved = vt::read_tree(game_dir());
    const auto backup = create("instance", instance_id)["id"].get<std::string>();
    vt::write_file(game_dir() / "options.txt", "fov:70\n");
    const auto changed = vt::read_tree(game_dir());
    const auto database = root / "launcher.sqlite3";
    {
        auto other = platform::Database::open(database).value();
        auto held = platform::Transaction::begin(other);
        ASSERT_TRUE(held) << held.error().message;
        ASSERT_TRUE(other.execute("INSERT INTO settings VALUES('held', '1')"));
        EXPECT_EQ(outcome(restore("instance", instance_id, backup)),
                  "다른 프로그램이 런처 데이터베이스를 쓰고 있어 복원을 마치지 못했습니다: " +
                      database.string() + ". 그 프로그램을 닫은 뒤 다시 시도해 주세요.");
        EXPECT_EQ(vt::read_tree(game_dir()), changed);
    }
    // With the lock gone, the next backup command settles the swap first.
    auto reply = restore("instance", instance_id, backup);
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(vt::read_tree(game_dir()), saved);
    for (const auto& entry : fs::directory_iterator(game_dir().parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".varuno-restore-"));
}

}  // namespace
