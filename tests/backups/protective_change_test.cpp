// A graphics change made through a protective backup and a verified copy: the change lands,
// the snapshot stays, a live folder changed meanwhile or a reviewed file edited since is refused
// without touching the folder, and a source another instance shares is never changed.
#include "backups/protective_change.hpp"
#include "backups/snapshot_create.hpp"

#include <gtest/gtest.h>

#include "app/backup_work.hpp"
#include "backups/backup_fixture.hpp"
#include "optimization/graphics_change.hpp"
#include "platform/hashing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;
using varuno::testing::Tree;

namespace {

const std::string kOptions = "fov:90\r\nrenderDistance:12\nnote\ngraphicsMode:1";
const Tree kGame = {
    {"options.txt", kOptions}, {"saves/", ""}, {"saves/w/", ""}, {"saves/w/level.dat", "level"}};

struct Protective : varuno::testing::BackupFixture {
    std::vector<std::string> progress_messages;
    std::function<void(std::string_view, const fs::path&)> at_step;

    Result<backups::Summary> change(const optimization::OptionValues& values,
                                    std::string expected = "") {
        if (expected.empty()) expected = platform::digest_hex(platform::HashKind::sha256, kOptions);
        auto context = app::backup_context(*core);
        if (at_step) context.at_step = at_step;
        return optimization::protect_before_graphics_change(
            context, instance_id, optimization::kGraphicsProtectionLabel,
            [this](std::uint64_t, std::uint64_t, std::string_view message) {
                progress_messages.emplace_back(message);
            },
            expected, values);
    }
    // Nothing left beside the game folder or in the backups folder but snapshots.
    void expect_no_side_folders() {
        for (const auto& entry : fs::directory_iterator(game_dir().parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".varuno-restore-"))
                << entry.path();
        for (const auto& entry : fs::directory_iterator(root / "backups"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("restore-")) << entry.path();
    }
};

TEST(OptionLines, OnlyTheChangedKeysGetNewValuesAndEveryLineKeepsItsEnding) {
    EXPECT_EQ(optimization::collect_option_lines(
                  kOptions,
                  {{"renderDistance", "8"}, {"fov", "70"}, {"graphicsMode", "0"}, {"absent", "1"}}),
              "fov:70\r\nrenderDistance:8\nnote\ngraphicsMode:0");
    EXPECT_EQ(optimization::collect_option_lines("", {{"fov", "1"}}), "");
    EXPECT_EQ(optimization::collect_option_lines("a:b:c\n", {{"a", "x"}}), "a:x\n");
}

TEST_F(Protective, TheChangeLandsThroughTheCopyAndTheSnapshotStays) {
    varuno::testing::write_tree(game_dir(), kGame);
    auto summary = change({{"renderDistance", "8"}});
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(summary->description, "그래픽 최적화 전 보호 백업");
    EXPECT_FALSE(summary->automatic);
    EXPECT_EQ(summary->protective, true);
    auto expected = kGame;
    expected["options.txt"] = "fov:90\r\nrenderDistance:8\nnote\ngraphicsMode:1";
    EXPECT_EQ(varuno::testing::read_tree(game_dir()), expected);
    EXPECT_EQ(varuno::testing::read_tree(snapshots() / summary->id / "data"), kGame);
    EXPECT_EQ(progress_messages.back(), "보호 백업 검증 및 업데이트 복사본 준비 중");
    expect_no_side_folders();
}

TEST_F(Protective, NamesThatAreNotTextGoThroughTheCopyUnderTheirOwnBytes) {
    auto game = kGame;
    game["mods/"] = "";
    game["mods/pack\\inner.jar"] = "from a Windows archive";
    game["caf\xe9.txt"] = "latin-1";
    varuno::testing::write_tree(game_dir(), game);
    auto summary = change({{"renderDistance", "8"}});
    ASSERT_TRUE(summary) << summary.error().message;
    game["options.txt"] = "fov:90\r\nrenderDistance:8\nnote\ngraphicsMode:1";
    EXPECT_EQ(varuno::testing::read_tree(game_dir()), game);
    expect_no_side_folders();
}

// Every entry keeps its permission bits and every folder its set-group-ID and sticky bits, read
// from the live folder; a file's set-user-ID is never given back.
TEST_F(Protective, TheCopyKeepsThePermissionBitsOfTheGameFolder) {
    auto game = kGame;
    game["start.sh"] = "#!/bin/sh\n";
    game["keys/"] = "";
    game["keys/secret"] = "s";
    game["shared/"] = "";
    game["shared/inner/"] = "";
    game["shared/inner/a.txt"] = "a";
    game["drop/"] = "";
    varuno::testing::write_tree(game_dir(), game);
    struct Bits {
        std::string path;
        unsigned live;
        unsigned after;
    };
    const std::vector<Bits> bits = {
        {"start.sh", 0755, 0755},     {"keys/secret", 0600, 0600}, {"keys", 0700, 0700},
        {"shared/inner", 0750, 0750}, {"shared", 02750, 02750},    {"drop", 01770, 01770},
        {"setuid.sh", 04755, 0755},   {"", 02755, 02755},
    };
    varuno::testing::write_file(game_dir() / "setuid.sh", "#!/bin/sh\n");
    for (const Bits& b : bits) fs::permissions(game_dir() / b.path, fs::perms(b.live));
    ASSERT_TRUE(change({{"renderDistance", "8"}}));
    for (const Bits& b : bits)
        EXPECT_EQ(fs::symlink_status(game_dir() / b.path).permissions(), fs::perms(b.after))
            << b.path;
}

// Every entry keeps the live entry's group, options.txt that the change wrote anew too, with
// exactly its old bits whatever the process's mask; an entry of the user's own group keeps it.
TEST_F(Protective, TheCopyKeepsTheGroupOfEveryEntry) {
    const auto shared = varuno::testing::second_group();
    if (!shared) GTEST_SKIP() << "the user has no second group to give his files";
    const gid_t own = ::getegid();
    auto game = kGame;
    game["config/mine.txt"] = "m";
    varuno::testing::write_tree(game_dir(), game);
    const std::vector<std::pair<std::string, varuno::testing::EntryMarks>> entries = {
        {"options.txt", {0660, *shared}},       {"saves/w/level.dat", {0640, *shared}},
        {"saves/w", {02770, *shared}},          {"saves", {02770, *shared}},
        {"config/mine.txt", {0600, own}},       {"config", {0700, own}},
        {"", {0750, own}},
    };
    for (const auto& [path, marks] : entries) {
        const fs::path entry = game_dir() / path;
        ASSERT_EQ(::lchown(entry.c_str(), static_cast<uid_t>(-1), marks.group), 0) << path;
        ASSERT_EQ(::chmod(entry.c_str(), marks.mode), 0) << path;
    }
    ASSERT_TRUE(change({{"renderDistance", "8"}}));
    EXPECT_EQ(varuno::testing::read_file(game_dir() / "options.txt"),
              "fov:90\r\nrenderDistance:8\nnote\ngraphicsMode:1");
    for (const auto& [path, marks] : entries)
        EXPECT_EQ(varuno::testing::entry_marks(game_dir() / path), marks) << path;
}

TEST_F(Protective, ALiveFolderChangedMeanwhileIsRefusedAndLeftAsTheUserLeftIt) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"a file added", [&] { varuno::testing::write_file(game_dir() / "new.txt", "x"); },
         "업데이트 준비 중 게임 폴더가 변경되었습니다. 다시 확인해 주세요."},
        {"a file renamed",
         [&] { fs::rename(game_dir() / "saves/w/level.dat", game_dir() / "saves/w/level.da_"); },
         "게임 폴더의 파일 목록이 바뀌었습니다."},
        {"a file rewritten in its size",
         [&] { varuno::testing::write_file(game_dir() / "saves/w/level.dat", "LEVEL"); },
         "업데이트 준비 중 파일이 외부에서 변경되었습니다. 원본은 변경하지 않았습니다."},
    };
    for (const auto& c : cases) {
        fs::remove_all(game_dir());
        varuno::testing::write_tree(game_dir(), kGame);
        at_step = [&](std::string_view step, const fs::path&) {
            if (step == backups::step::update_copy_changed) c.edit();
        };
        auto summary = change({{"renderDistance", "8"}});
        ASSERT_FALSE(summary) << c.name;
        EXPECT_EQ(summary.error().message, c.sentence) << c.name;
        // The options file is as it was: only the test's own edit is there.
        EXPECT_EQ(varuno::testing::read_file(game_dir() / "options.txt"), kOptions) << c.name;
        expect_no_side_folders();
    }
}

TEST_F(Protective, RefusalsBeforeAndAfterTheProtectiveBackup) {
    varuno::testing::write_tree(game_dir(), {{"saves/", ""}});
    EXPECT_EQ(change({{"fov", "70"}}).error().message, "그래픽 백업 파일 누락");
    varuno::testing::write_tree(game_dir(), kGame);
    EXPECT_EQ(change({{"fov", "70"}}, std::string(64, '0')).error().message,
              "백업 준비 중 설정이 변경되었습니다. 다시 확인해 주세요.");
    EXPECT_EQ(varuno::testing::read_tree(game_dir()), kGame);
    EXPECT_EQ(list("instance", instance_id).size(), 2u);  // each attempt's snapshot stays
    expect_no_side_folders();

    available->store(0);
    EXPECT_EQ(change({{"fov", "70"}}).error().message, "백업을 저장할 여유 공간이 부족합니다.");
    available->store(1ull << 40);

    add_sharing_instance();
    EXPECT_EQ(change({{"fov", "70"}}).error().message,
              "다른 인스턴스가 공유 중인 원본은 변경하지 않습니다.");
    EXPECT_EQ(list("instance", instance_id).size(), 2u);
}

TEST_F(Protective, TheCopyNeedsTheSnapshotsSizeAndTheMarginBesideTheGameFolder) {
    varuno::testing::write_tree(game_dir(), kGame);
    std::uint64_t bytes = 0;
    for (const auto& [name, content] : kGame) bytes += content.size();
    for (const auto& [room, accepted] : std::vector<std::pair<std::uint64_t, bool>>{
             {bytes + 67'108'863, false}, {bytes + 67'108'864, true}}) {
        available->store(1ull << 40);
        at_step = [&, room](std::string_view step, const fs::path&) {
            if (step == backups::step::snapshot_published) available->store(room);
        };
        auto summary = change({{"fov", "70"}});
        EXPECT_EQ(summary.has_value(), accepted) << room;
        if (!accepted) {
            EXPECT_EQ(summary.error().message,
                      "업데이트 임시 복사본을 만들 여유 공간이 부족합니다. 원본은 변경하지 "
                      "않았습니다.");
        }
    }
    EXPECT_EQ(list("instance", instance_id).size(), 2u);
}

}  // namespace
