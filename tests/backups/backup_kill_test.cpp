// Snapshots, restores and their recovery killed at every step: after the next start the live
// folder is byte for byte the old content or the restored one, never a mix and never neither,
// and nothing is left behind.
#include <gtest/gtest.h>
#include <signal.h>

#include "app/commands/backup_commands.hpp"
#include "app/core.hpp"
#include "backups/backup_fixture.hpp"
#include "backups/protection_in_place.hpp"
#include "backups/protective_change.hpp"
#include "backups/restore.hpp"
#include "backups/restore_journal.hpp"
#include "backups/snapshot_create.hpp"
#include "backups/snapshot_list.hpp"
#include "instances/instance_store.hpp"
#include "instances/lifecycle.hpp"
#include "optimization/graphics_change.hpp"
#include "platform/hashing.hpp"
#include "storage/quiet_core.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
namespace vt = varuno::testing;

namespace {

using vt::QuietApp;

const vt::Tree kOld = {
    {"options.txt", "old\n"}, {"saves/", ""},
    {"saves/w/", ""},         {"saves/w/level.dat", "old level"},
    {"saves/w/region/", ""},  {"saves/w/region/r.0.0.mca", std::string(200'000, 'o')}};
const vt::Tree kRestored = {{"options.txt", "restored\n"},
                            {"saves/", ""},
                            {"saves/w/", ""},
                            {"saves/w/level.dat", "restored level"},
                            {"resourcepacks/", ""},
                            {"resourcepacks/p.zip", std::string(100'000, 'r')}};

struct Killed : ::testing::Test {
    vt::TempDir dir;
    fs::path root = dir / "root";
    std::shared_ptr<std::atomic<std::uint64_t>> available =
        std::make_shared<std::atomic<std::uint64_t>>(1ull << 40);
    std::string instance_id;
    std::string snapshot_id;

    fs::path game_dir() const { return root / "instances" / instance_id / "minecraft"; }

    // The restored content as a snapshot; the old content live, under another name.
    void prepare() {
        auto core = app::Core::create(root, vt::backup_options(available)).value();
        instances::InstanceInput input;
        input.name = "복원된 이름";
        input.version = "1.20.1";
        input.memory_mb = 2048;
        instance_id = instances::create_instance_record(core->storage, input).value().id;
        vt::write_tree(game_dir(), kRestored);
        QuietApp app;
        snapshot_id = app::create_backup_body(*core, app, "instance", instance_id, "").value().id;
        fs::remove_all(game_dir());
        vt::write_tree(game_dir(), kOld);
        input.name = "예전 이름";
        ASSERT_TRUE(instances::update_instance_record(core->storage, instance_id, input));
        vt::release_and_wait(core);
    }

    // Runs `work` with its arguments in a fresh program whose Core kills it the `nth` time it
    // reaches `step`; true when it was killed so.
    bool run_killed(std::string_view step, int nth, std::string_view work,
                    std::vector<std::string> args = {}) {
        std::vector<std::string> argv = {VARUNO_PROTECTIVE_KILL_DRIVER, root.string(),
                                         std::string(step), std::to_string(nth), std::string(work)};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto outcome = vt::run_driver(argv);
        EXPECT_TRUE(vt::killed_itself(outcome)) << outcome.status << outcome.err;
        return vt::killed_itself(outcome);
    }
    bool restore_killed(std::string_view step, int nth) {
        return run_killed(step, nth, "restore", {instance_id, snapshot_id});
    }

    // How many side folders of swaps stand beside the game folder; `with` counts those holding
    // exactly that tree.
    std::size_t beside_game_folder(const vt::Tree* with = nullptr) const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(game_dir().parent_path()))
            if (entry.path().filename().string().starts_with(".varuno-restore-"))
                count += !with || vt::read_tree(entry.path()) == *with;
        return count;
    }

    // Whether the restore's protection snapshot is listed, reads whole and holds the old folder.
    bool protection_holds_old(app::Core& core) const {
        auto listed = backups::list_snapshots(core.storage, "instance", instance_id);
        if (!listed) return false;
        std::vector<std::string> protections;
        for (const auto& summary : listed->summaries)
            if (summary.description == backups::kProtectionDescription)
                protections.push_back(summary.id);
        if (protections.size() != 1) return false;
        const auto data = root / "backups" / "snapshots" / protections[0] / "data";
        return vt::snapshot_verifies(core.storage, protections[0]) && vt::read_tree(data) == kOld;
    }

    // What the next start leaves: the old or the restored folder and its record, nothing beside,
    // and the protection snapshot when the restore got as far as its journal. Returns true when
    // the restored content is live.
    bool after_restart(bool journaled) {
        auto core = app::Core::create(root, vt::backup_options(available)).value();
        EXPECT_TRUE(core->recovery_notices.copy().empty()) << core->recovery_notices.copy().front();
        const auto live = vt::read_tree(game_dir());
        const bool restored = live == kRestored;
        EXPECT_TRUE(restored || live == kOld);
        EXPECT_EQ(instances::load_instance(core->storage, instance_id)->name,
                  restored ? "복원된 이름" : "예전 이름");
        for (const auto& entry : fs::directory_iterator(root / "backups"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("restore-")) << entry.path();
        // A copy a rollback set aside goes too: the snapshot, still listed, holds it.
        EXPECT_EQ(beside_game_folder(), 0u);
        for (const auto& entry : fs::directory_iterator(root / "backups" / "snapshots"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("staging-")) << entry.path();
        // Every snapshot still listed reads whole.
        auto listed = backups::list_snapshots(core->storage, "instance", instance_id);
        EXPECT_TRUE(listed && listed->unreadable.empty());
        EXPECT_EQ(protection_holds_old(*core), journaled);
        vt::release_and_wait(core);
        return restored;
    }
};

TEST_F(Killed, RestoreKilledAtAnyStepIsSettledAtTheNextStart) {
    namespace step = backups::step;
    struct Case {
        std::string_view step;
        bool restored;
        bool journaled;
    };
    const std::vector<Case> cases = {
        {step::restore_stage_filled, false, false},
        {step::restore_protection_described, false, false},
        {step::restore_journal_written, false, true},
        {step::restore_moved_aside, false, true},
        {step::restore_swapped, false, true},
        {step::restore_record_written, false, true},
        {step::restore_committed, true, true},
        {step::settle_protection_filled, true, true},
        {step::settle_protection_published, true, true},
        {step::settle_original_removed, true, true},
        {step::settle_stage_removed, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step));
        fs::remove_all(root);
        prepare();
        ASSERT_TRUE(restore_killed(c.step, 1));
        EXPECT_EQ(after_restart(c.journaled), c.restored);
    }
}

TEST_F(Killed, RollbackKilledAtAnyStepIsFinishedAtTheNextStart) {
    namespace step = backups::step;
    struct Case {
        std::string_view killed;  // the restore's step, then the start-up's
        std::string_view step;
        bool snapshot_damaged;  // then the copy set aside is the only one left, and it stays
    };
    // Swapped but not committed, or journaled before the swap: the start-up recovery rolls back,
    // makes the protection snapshot as a copy, and is killed itself.
    const auto swapped = step::restore_swapped;
    const std::vector<Case> cases = {
        {swapped, step::rollback_started, false},
        {swapped, step::rollback_set_aside, false},
        {swapped, step::rollback_original_back, false},
        {swapped, step::rollback_record_written, false},
        {swapped, step::snapshot_file_copied, false},
        {swapped, step::snapshot_published, false},
        {swapped, step::rollback_copy_discarded, false},
        {swapped, step::discarded_tree_removing, false},
        {swapped, step::rollback_record_written, true},
        {step::restore_journal_written, step::rollback_stage_removed, false},
        {step::restore_journal_written, step::snapshot_file_copied, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.killed) + " " + std::string(c.step) +
                     (c.snapshot_damaged ? " damaged" : ""));
        fs::remove_all(root);
        prepare();
        ASSERT_TRUE(restore_killed(c.killed, 1));
        if (c.snapshot_damaged)
            vt::write_file(root / "backups" / "snapshots" / snapshot_id / "data" / "options.txt",
                           "damaged\n");
        ASSERT_TRUE(run_killed(c.step, 1, "start"));
        auto core = app::Core::create(root, vt::backup_options(available)).value();
        EXPECT_TRUE(core->recovery_notices.copy().empty());
        EXPECT_EQ(vt::read_tree(game_dir()), kOld);
        EXPECT_EQ(instances::load_instance(core->storage, instance_id)->name, "예전 이름");
        EXPECT_TRUE(protection_holds_old(*core));
        for (const auto& entry : fs::directory_iterator(root / "backups"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("restore-"));
        vt::release_and_wait(core);
        EXPECT_EQ(beside_game_folder(), c.snapshot_damaged ? 1u : 0u);
        EXPECT_EQ(beside_game_folder(&kRestored), c.snapshot_damaged ? 1u : 0u);
    }
}

TEST_F(Killed, SnapshotKilledAtAnyStepLeavesNoPartOfIt) {
    namespace step = backups::step;
    for (const auto at :
         {step::snapshot_file_copied, step::snapshot_manifest_written, step::snapshot_published}) {
        SCOPED_TRACE(std::string(at));
        fs::remove_all(root);
        prepare();
        ASSERT_TRUE(run_killed(at, 1, "snapshot", {instance_id}));
        EXPECT_FALSE(after_restart(false));
    }
}

TEST_F(Killed, GraphicsChangeKilledAtAnySwapPointLeavesTheOldOrTheNewFolder) {
    namespace step = backups::step;
    const vt::Tree before = {{"options.txt", "fov:90\nrenderDistance:12\n"},
                             {"saves/", ""},
                             {"saves/w/", ""},
                             {"saves/w/level.dat", std::string(50'000, 'l')}};
    auto after = before;
    after["options.txt"] = "fov:90\nrenderDistance:8\n";
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {step::update_copy_changed, false}, {step::update_journal_written, false},
        {step::update_moved_aside, false},  {step::update_swapped, false},
        {step::update_committed, true},     {step::settle_original_removed, true},
        {step::settle_stage_removed, true},
    };
    for (const auto& [at, changed] : cases) {
        SCOPED_TRACE(std::string(at));
        fs::remove_all(root);
        prepare();
        fs::remove_all(game_dir());
        vt::write_tree(game_dir(), before);
        ASSERT_TRUE(run_killed(at, 1, "graphics-change",
                               {instance_id, platform::digest_hex(platform::HashKind::sha256,
                                                                  before.at("options.txt"))}));
        auto core = app::Core::create(root, vt::backup_options(available)).value();
        EXPECT_TRUE(core->recovery_notices.copy().empty());
        EXPECT_EQ(vt::read_tree(game_dir()), changed ? after : before);
        for (const auto& entry : fs::directory_iterator(game_dir().parent_path())) {
            const auto name = entry.path().filename().string();
            // The copy a rollback set aside was what the change made: it is gone too.
            EXPECT_FALSE(name.starts_with(".varuno-restore-")) << name;
        }
        for (const auto& entry : fs::directory_iterator(root / "backups"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("restore-")) << entry.path();
        vt::release_and_wait(core);
    }
}

}  // namespace
