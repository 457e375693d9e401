// A move of the data root killed at any of its steps: the old root stays complete and the next
// start opens a complete root, the old one or, once the location file switched, the new one.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "app/commands/storage_panel_commands.hpp"
#include "app/core.hpp"
#include "quiet_core.hpp"
#include "storage/data_move.hpp"
#include "storage/data_root.hpp"
#include "storage/file_walk.hpp"
#include "storage/storage_tree.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

using vt::quiet_options;
using vt::QuietApp;

// Runs the move in a fresh program that kills itself the `nth` time it reaches `step`.
vt::ChildOutcome run_killed_move(const fs::path& old_root, const fs::path& app_data,
                                 const fs::path& target, std::string_view step, int nth) {
    return vt::run_driver({VARUNO_DATA_MOVE_DRIVER, old_root.string(), app_data.string(),
                           target.string(), std::string(step), std::to_string(nth)});
}

}  // namespace

TEST(DataMoveKill, KilledAtAnyStepLeavesACompleteRoot) {
    namespace step = storage::move_step;
    struct Case {
        std::string_view step;
        int nth;
        bool switched;        // the location file names the new root afterwards
        bool needs_location;  // only reached when a location file exists
    };
    const std::vector<Case> cases = {
        {step::staging_created, 1, false, false},       {step::file_read, 1, false, false},
        {step::file_copied, 60, false, false},          {step::database_copied, 1, false, false},
        {step::staging_renamed, 1, false, false},       {step::root_synced, 1, false, false},
        {step::location_temp_written, 1, false, false}, {step::location_backed_up, 1, false, true},
        {step::location_written, 1, true, false},
    };
    for (const bool moved_before : {false, true}) {
        for (const auto& c : cases) {
            if (c.needs_location && !moved_before) continue;
            SCOPED_TRACE(std::string(c.step) +
                         (moved_before ? " (moved before)" : " (default root)"));
            vt::TempDir dir;
            const auto app_data = dir / "appdata";
            const auto old_root = moved_before ? dir / "disk1/Data" : app_data / "VarunoData";
            const auto target = dir / "drive/NewData";
            fs::create_directories(old_root);
            fs::create_directories(app_data);
            fs::create_directories(target.parent_path());
            {
                auto core = app::Core::create(old_root, quiet_options());
                ASSERT_TRUE(core) << core.error().message;
                vt::populate_root((*core)->storage);
            }
            if (moved_before)
                vt::write_file(app_data / "storage-location.json", "\"" + old_root.string() + "\"");
            const auto before = vt::tree_manifest(old_root, vt::kRunFiles);

            const auto killed = run_killed_move(old_root, app_data, target, c.step, c.nth);
            ASSERT_TRUE(vt::killed_itself(killed)) << killed.status << killed.err;

            EXPECT_EQ(vt::tree_manifest(old_root, vt::kRunFiles), before);
            auto root = storage::resolve_data_root(app_data);
            ASSERT_TRUE(root) << root.error().message;
            EXPECT_EQ(*root, c.switched ? target : old_root);
            auto core = app::Core::create(*root, quiet_options());
            ASSERT_TRUE(core) << core.error().message;
            const auto& started = (*core)->storage;
            EXPECT_EQ(vt::tree_manifest(started.data_root, vt::kRunFiles), before);
            auto instances = instances::list_instances(started);
            ASSERT_TRUE(instances);
            ASSERT_EQ(instances->size(), 2u);
            EXPECT_TRUE(storage::path_within(instances->at(0).java_path, started.data_root));

            // A later move removes the hidden staging copy the killed one left beside its target.
            QuietApp app;
            auto again = app::migrate_storage_task(**core, app, app_data, (dir / "again").string());
            ASSERT_TRUE(again) << again.error().message;
            for (const auto& entry : fs::directory_iterator(target.parent_path()))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".varuno-migration-"))
                    << entry.path();
        }
    }
}
