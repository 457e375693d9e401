// A protective mod update killed at each swap point: after the next start the live game folder
// is byte for byte the old or the updated one, and the changed copy a rollback set aside is gone
// unless something wrote in it after the swap.
#include <gtest/gtest.h>
#include <signal.h>

#include "app/commands/backup_commands.hpp"
#include "app/core.hpp"
#include "backups/mod_update_change.hpp"
#include "backups/mod_update_plan.hpp"
#include "backups/protective_change.hpp"
#include "backups/restore_journal.hpp"
#include "instances/lifecycle.hpp"

namespace fs = std::filesystem;
using namespace varuno;
namespace vt = varuno::testing;

namespace {

struct KilledModUpdate : ::testing::Test, vt::ModUpdateGround {
    vt::TempDir dir;
    fs::path root = dir / "root";
    std::shared_ptr<std::atomic<std::uint64_t>> available =
        std::make_shared<std::atomic<std::uint64_t>>(1ull << 40);
    std::string instance_id;

    fs::path game_dir() const { return root / "instances" / instance_id / "minecraft"; }

    void prepare() {
        auto core = app::Core::create(root, vt::backup_options(available)).value();
        instances::InstanceInput input;
        input.name = "모드";
        input.version = "1.20.1";
        input.memory_mb = 2048;
        instance_id = instances::create_instance_record(core->storage, input).value().id;
        lay_out(game_dir(), dir / "staging", instance_id);
        vt::release_and_wait(core);
    }

    // The update in a fresh program that kills itself at `step`: its outcome.
    vt::ChildOutcome run_killed(std::string_view step) {
        return vt::run_driver({VARUNO_PROTECTIVE_KILL_DRIVER, root.string(), std::string(step), "1",
                               "mod-update", instance_id, (dir / "staging").string()});
    }
};

TEST_F(KilledModUpdate, KilledAtAnySwapPointLeavesTheOldOrTheUpdatedFolder) {
    namespace step = backups::step;
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {step::update_copy_changed, false}, {step::update_journal_written, false},
        {step::update_moved_aside, false},  {step::update_swapped, false},
        {step::update_committed, true},     {step::settle_original_removed, true},
        {step::settle_stage_removed, true},
    };
    for (const auto& [at, updated] : cases) {
        SCOPED_TRACE(std::string(at));
        fs::remove_all(root);
        prepare();
        const auto killed = run_killed(at);
        ASSERT_TRUE(vt::killed_itself(killed)) << killed.status << killed.err;
        auto core = app::Core::create(root, vt::backup_options(available)).value();
        EXPECT_TRUE(core->recovery_notices.copy().empty());
        EXPECT_EQ(vt::read_tree(game_dir()), updated ? after() : before());
        for (const auto& entry : fs::directory_iterator(game_dir().parent_path())) {
            const auto name = entry.path().filename().string();
            // The copy a rollback set aside was what the change made: it is gone too.
            EXPECT_FALSE(name.starts_with(".varuno-restore-")) << name;
        }
        vt::release_and_wait(core);
    }
}

// Written in after the swap, the copy is no longer only what the change made: the rollback keeps
// it and names it with its path and size.
TEST_F(KilledModUpdate, ACopyWrittenInAfterTheSwapIsKeptAndNamed) {
    prepare();
    const auto killed = run_killed(backups::step::update_swapped);
    ASSERT_TRUE(vt::killed_itself(killed)) << killed.status << killed.err;
    vt::write_file(game_dir() / "mine.txt", std::string(3 * 1024 * 1024, 'm'));
    auto core = app::Core::create(root, vt::backup_options(available)).value();
    EXPECT_EQ(vt::read_tree(game_dir()), before());
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(game_dir().parent_path()))
        if (entry.path().filename().string().starts_with(".varuno-restore-"))
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].filename().string().ends_with("-interrupted")) << kept[0];
    EXPECT_EQ(vt::read_file(kept[0] / "mine.txt").size(), 3u * 1024 * 1024);
    const auto notices = core->recovery_notices.copy();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(kept[0].string()), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find(" MiB)"), std::string::npos) << notices[0];
    EXPECT_TRUE(
        notices[0].starts_with("되돌린 작업의 복사본이 만들었을 때와 달라 지우지 않았습니다: "))
        << notices[0];
    vt::release_and_wait(core);
}

}  // namespace
