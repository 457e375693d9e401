// A graphics apply killed at each point of its swap: after the next start options.txt is the
// player's old file or the reviewed new one, whole, and the rest of the folder is untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include "app/commands/optimization_commands.hpp"
#include "app/core.hpp"
#include "backups/backup_fixture.hpp"
#include "backups/protective_change.hpp"
#include "backups/restore_journal.hpp"
#include "instances/instance_store.hpp"
#include "instances/lifecycle.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
namespace vt = varuno::testing;

namespace {

TEST(GraphicsApplyKilled, TheNextStartLeavesTheOldOrTheNewOptionsFile) {
    namespace step = backups::step;
    const vt::Tree before = {{"options.txt", "renderDistance:12\r\nmaxFps:120\r\nlang:ko_kr"},
                             {"saves/", ""},
                             {"saves/w/", ""},
                             {"saves/w/level.dat", std::string(40'000, 'l')}};
    auto after = before;
    after["options.txt"] = "renderDistance:8\r\nmaxFps:120\r\nlang:ko_kr";
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {step::update_copy_changed, false}, {step::update_journal_written, false},
        {step::update_moved_aside, false},  {step::update_swapped, false},
        {step::update_committed, true},     {step::settle_original_removed, true},
    };
    auto available = std::make_shared<std::atomic<std::uint64_t>>(1ull << 40);
    for (const auto& [at, changed] : cases) {
        SCOPED_TRACE(std::string(at));
        vt::TempDir dir;
        const fs::path root = dir / "root";
        std::string id;
        {
            auto core = app::Core::create(root, vt::backup_options(available)).value();
            instances::InstanceInput input;
            input.name = "그래픽";
            input.version = "1.20.1";
            input.memory_mb = 2048;
            id = instances::create_instance_record(core->storage, input).value().id;
            vt::release_and_wait(core);
        }
        const fs::path game = root / "instances" / id / "minecraft";
        vt::write_tree(game, before);

        // The apply runs in a fresh program: the Core above started the shared pools, whose
        // locks a forked child would inherit mid-use.
        const auto killed = vt::run_driver({VARUNO_PROTECTIVE_KILL_DRIVER, root.string(),
                                            std::string(at), "1", "graphics-apply", id});
        ASSERT_TRUE(vt::killed_itself(killed)) << killed.status << killed.err;

        auto core = app::Core::create(root, vt::backup_options(available)).value();
        EXPECT_TRUE(core->recovery_notices.copy().empty());
        EXPECT_EQ(vt::read_tree(game), changed ? after : before);
        vt::release_and_wait(core);
    }
}

}  // namespace
