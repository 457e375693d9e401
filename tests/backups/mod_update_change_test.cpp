// A mod update made through a protective snapshot and a verified update copy: the replaced file
// goes, the new one comes with the journal, and a replaced or staged file that is not what the
// plan says, or a live folder changed meanwhile, leaves the folder as it was.
#include "backups/mod_update_change.hpp"

#include <gtest/gtest.h>

#include "app/backup_work.hpp"
#include "backups/backup_fixture.hpp"
#include "backups/mod_update_plan.hpp"
#include "backups/protective_change.hpp"
#include "mods/packs/mrpack.hpp"
#include "mods/packs/pack_config.hpp"
#include "support/jar_fixture.hpp"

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

// A replaced file edited or gone, a staged file that differs, or a required mod the plan keeps
// that was edited or removed meanwhile: the folder stays as it was.
TEST_F(ModUpdate, AFileThatIsNotWhatThePlanSaysLeavesTheFolderAsItWas) {
    // A plan that also keeps a required mod already in the folder.
    const fakes::BuiltJar kept_jar = fakes::build_jar({{"kept.txt", "kept"}});
    mods::ModPlan keeping = plan();
    mods::Planned kept = planned(kept_jar, "kept.jar", "kept", "K");
    kept.already_installed = true;
    keeping.mods.push_back(kept);
    struct Case {
        std::string name;
        std::function<void()> edit;
        std::string sentence;
        const mods::ModPlan* plan = nullptr;  // none: the plain update
    };
    const std::string kept_changed(backups::sentence::kept_mod_changed);
    const std::vector<Case> cases{
        {"replaced mod edited", [&] { vt::write_file(game_dir() / "mods/old.jar", "edited"); },
         "old의 기존 파일이 바뀌었습니다. 원본 확인이 필요합니다."},
        {"replaced mod gone", [&] { fs::remove(game_dir() / "mods/old.jar"); },
         "old의 기존 파일이 없습니다. 원본 확인이 필요합니다."},
        {"staged mod differs", [&] { vt::write_file(staging() / "new.jar", "other"); },
         std::string(backups::sentence::staged_mod_unverified)},
        {"kept mod as planned", [&] { vt::write_file(game_dir() / "mods/kept.jar", kept_jar.bytes); },
         "", &keeping},
        {"kept mod edited", [&] { vt::write_file(game_dir() / "mods/kept.jar", "edited"); },
         kept_changed, &keeping},
        {"kept mod gone", [] {}, kept_changed, &keeping},
    };
    for (const auto& c : cases) {
        lay_out(game_dir(), staging(), instance_id);
        c.edit();
        const auto live = vt::read_tree(game_dir());
        auto summary = update(c.plan ? *c.plan : plan());
        if (c.sentence.empty()) {
            EXPECT_TRUE(summary) << c.name << ": " << summary.error().message;
            EXPECT_EQ(vt::read_file(game_dir() / "mods/kept.jar"), kept_jar.bytes);
            continue;
        }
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

// A pack plan's settings files land with the mods, read again from the pack; one the user edited
// after the review stops the whole change.
TEST_F(ModUpdate, APlansSettingsFilesComeFromThePackAndAnEditedOneStopsTheChange) {
    const fs::path pack = dir / "p.mrpack";
    vt::write_jar(pack,
                  {{"modrinth.index.json",
                    R"({"formatVersion":1,"game":"minecraft","versionId":"1","name":"p",
        "files":[{"path":"mods/a.jar","hashes":{"sha1":")" +
                        std::string(40, 'a') + R"(","sha512":")" + std::string(128, 'b') + R"("},
        "downloads":["https://cdn.modrinth.com/data/A/versions/B/a.jar"],"fileSize":1}],
        "dependencies":{"minecraft":"1.20.1","fabric-loader":"0.15.0"}})"},
                   {"overrides/options.txt", "fov:70\n"},
                   {"overrides/config/new/a.json", "{}"}});
    auto read = mods::packs::read_mrpack(pack, catalog::CatalogSite{});
    ASSERT_TRUE(read) << read.error().message;
    auto files = mods::packs::collect_pack_configuration(pack).value();

    mods::ModPlan with_settings = plan();
    with_settings.configuration =
        mods::packs::plan_config_changes(game_dir(), pack, read->sha256, files).value();
    auto summary = update(with_settings);
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(vt::read_file(game_dir() / "options.txt"), "fov:70\n");
    EXPECT_EQ(vt::read_file(game_dir() / "config/new/a.json"), "{}");

    lay_out(game_dir(), staging(), instance_id);
    with_settings.configuration =
        mods::packs::plan_config_changes(game_dir(), pack, read->sha256, files).value();
    vt::write_file(game_dir() / "options.txt", "fov:100\n");
    const auto live = vt::read_tree(game_dir());
    auto refused = update(with_settings);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "options.txt" + std::string(mods::packs::message::config_changed_suffix));
    EXPECT_EQ(vt::read_tree(game_dir()), live);
}

}  // namespace
