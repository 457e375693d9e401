// A mod update made through a protective snapshot and a verified update copy: the replaced file
// goes, the new one comes with the journal, and a replaced or staged file that is not what the
// plan says, or a live folder changed meanwhile, leaves the folder as it was.
#include "backups/mod_update_change.hpp"

#include <gtest/gtest.h>

#include "app/commands/backup_commands.hpp"
#include "backups/backup_fixture.hpp"
#include "backups/mod_update_plan.hpp"
#include "backups/protective_change.hpp"

namespace fs = std::filesystem;
using namespace varuno;
namespace vt = varuno::testing;

namespace {

struct ModUpdate : vt::BackupFixture, vt::ModUpdateGround {
    std::function<void(std::string_view, const fs::path&)> at_step;

    Result<backups::Summary> update(const mods::ModPlan& plan) {
        auto context = app::backup_context(*core);
        if (at_step) context.at_step = at_step;
        return backups::protect_before_mod_update(
            context, instance_id, backups::mod_protection_label(plan.action),
            [](std::uint64_t, std::uint64_t, std::string_view) {}, plan, staging());
    }
    fs::path staging() const { return dir / "staging"; }
    void SetUp() override { lay_out(game_dir(), staging(), instance_id); }
};

TEST_F(ModUpdate, TheReplacedFileGoesAndTheNewOneComesWithItsJournal) {
    auto summary = update(plan());
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(summary->description, "모드 업데이트 전 자동 보호");
    EXPECT_EQ(vt::read_tree(game_dir()), after());
    EXPECT_EQ(vt::read_tree(snapshots() / summary->id / "data"), before());
}

TEST_F(ModUpdate, AFileThatIsNotWhatThePlanSaysLeavesTheFolderAsItWas) {
    struct Case {
        std::string name;
        std::function<void()> edit;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {"replaced mod edited", [&] { vt::write_file(game_dir() / "mods/old.jar", "edited"); },
         "old의 기존 파일이 바뀌었습니다. 원본 확인이 필요합니다."},
        {"staged mod differs", [&] { vt::write_file(staging() / "new.jar", "other"); },
         std::string(backups::sentence::staged_mod_unverified)},
    };
    for (const auto& c : cases) {
        lay_out(game_dir(), staging(), instance_id);
        c.edit();
        const auto live = vt::read_tree(game_dir());
        auto summary = update(plan());
        ASSERT_FALSE(summary) << c.name;
        EXPECT_EQ(summary.error().message, c.sentence) << c.name;
        EXPECT_EQ(vt::read_tree(game_dir()), live) << c.name;
    }
}

TEST_F(ModUpdate, ALiveFolderChangedAfterTheCopyIsRefused) {
    struct Case {
        std::function<void()> edit;
        std::string_view sentence;
    };
    const std::vector<Case> cases{
        {[&] { vt::write_file(game_dir() / "mods/extra.jar", "x"); },
         backups::sentence::game_folder_changed},
        {[&] { fs::rename(game_dir() / "options.txt", game_dir() / "options.tx_"); },
         backups::sentence::game_file_list_changed},
        {[&] { vt::write_file(game_dir() / "options.txt", "fov:91\n"); },
         backups::sentence::game_file_changed},
    };
    for (const auto& c : cases) {
        lay_out(game_dir(), staging(), instance_id);
        at_step = [&](std::string_view step, const fs::path&) {
            if (step == backups::step::update_copy_changed) c.edit();
        };
        auto summary = update(plan());
        ASSERT_FALSE(summary);
        EXPECT_EQ(summary.error().message, c.sentence);
        EXPECT_TRUE(fs::exists(game_dir() / "mods/old.jar"));
        EXPECT_FALSE(fs::exists(game_dir() / "mods/new.jar"));
    }
}

}  // namespace
