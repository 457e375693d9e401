// The direct apply killed at each point of its change: the recovery that follows leaves the mods
// folder, its journal and the pending record byte for byte as the stop table says. Kept in its
// own executable so the forked child starts from a process without worker threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mods/mod_apply.hpp"
#include "mods/mod_apply_fixture.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::mods;
using namespace varuno::mods::test;
namespace vt = varuno::testing;

namespace {

struct KilledApply : ApplyGround {
    // Runs the apply in a child that ends itself the `nth` time it reaches `step`.
    int run_killed(const ModPlan& plan, std::string_view step, int nth) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int seen = 0;
            (void)apply_mod_plan(paths, plan, staging, [&](std::string_view at, const fs::path&) {
                if (at == step && ++seen == nth) ::raise(SIGKILL);
            });
            ::_exit(0);
        }
        const std::optional<int> status = vt::wait_child(pid);
        if (!status) ADD_FAILURE() << "the killed apply did not end within a minute";
        return status.value_or(-1);
    }

    // The folder without the temporary files a kill may leave (the next start removes them).
    vt::Tree settled_tree() {
        auto tree = vt::read_tree(folder);
        std::erase_if(tree,
                      [](const auto& entry) { return is_placed_temporary_name(entry.first); });
        return tree;
    }
};

TEST_F(KilledApply, EachStopIsRecoveredToTheOldOrTheNewContent) {
    struct Row {
        std::string_view step;
        int nth;
        bool new_content;
        bool leaves_temporary;
    };
    const std::vector<Row> rows{
        {apply_step::checked, 1, false, false},
        {apply_step::pending_written, 1, false, false},
        {apply_step::temporary_written, 1, false, true},
        {apply_step::file_placed, 1, false, false},
        {apply_step::temporary_written, 2, false, true},
        {apply_step::file_placed, 2, false, false},
        {apply_step::journal_temporary_written, 1, false, true},
        {apply_step::journal_written, 1, true, false},
        {apply_step::pending_removed, 1, true, false},
    };
    for (const auto& row : rows) {
        const std::string name = std::string(row.step) + " #" + std::to_string(row.nth);
        vt::write_tree(folder, old_tree);
        for (const auto& entry : vt::read_tree(folder))
            if (!old_tree.contains(entry.first)) fs::remove(folder / entry.first);
        const auto plan = this->plan();
        const auto expected = row.new_content ? new_tree(plan) : old_tree;
        const int status = run_killed(plan, row.step, row.nth);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << name;
        const bool had_temporary = vt::read_tree(folder) != settled_tree();
        EXPECT_EQ(had_temporary, row.leaves_temporary) << name;

        ASSERT_TRUE(recover_mod_install(paths, instance.id)) << name;
        EXPECT_EQ(settled_tree(), expected) << name;
        EXPECT_FALSE(fs::exists(pending())) << name;
        // A second recovery finds nothing to do and changes nothing.
        ASSERT_TRUE(recover_mod_install(paths, instance.id)) << name;
        EXPECT_EQ(settled_tree(), expected) << name;
        remove_placed_temporaries(folder);
        EXPECT_EQ(vt::read_tree(folder), expected) << name;
    }
}

// A change of the journal's text after the kill cannot be decided: the record stays, and the
// folder is left as the kill left it.
TEST_F(KilledApply, AJournalEditedAfterTheKillKeepsTheRecord) {
    const auto plan = this->plan();
    ASSERT_TRUE(WIFSIGNALED(run_killed(plan, apply_step::file_placed, 1)));
    vt::write_file(folder / std::string(kJournalFileName), "[]");
    const auto left = vt::read_tree(folder);
    const auto record = vt::read_file(pending());
    EXPECT_EQ(error_of(recover_mod_install(paths, instance.id)), message::journal_changed_since);
    EXPECT_EQ(vt::read_tree(folder), left);
    EXPECT_EQ(vt::read_file(pending()), record);
}

}  // namespace
