// Backups and storage cleanup as a user other than root, whom permission bits do stop: folders
// the user made read-only inside a tree the launcher set aside, what still cannot be removed,
// and files their owner cannot read. The commands run in a driver program under that user id.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include <nlohmann/json.hpp>

#include "app/backup_scheduler.hpp"
#include "backups/automatic_backup.hpp"
#include "backups/backup_fixture.hpp"
#include "platform/hashing.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
namespace vt = varuno::testing;

namespace {

constexpr uid_t kNormalUser = 54321;

struct Ran {
    std::string answer;
    std::vector<std::string> notices;
};

void chown_tree(const fs::path& root, uid_t user) {
    ASSERT_EQ(::lchown(root.c_str(), user, user), 0) << root;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
}

struct NormalUser : vt::BackupFixture {
    std::optional<uid_t> user;
    fs::path driver = VARUNO_NORMAL_USER_DRIVER;

    // The fixture's Core lets go of the data root, which then belongs to the user the driver
    // runs as: another user when the tests run as root, else this one.
    void hand_over() {
        stop();
        if (::geteuid() != 0) return;
        user = kNormalUser;
        ::chmod(dir.path().c_str(), 0755);
        chown_tree(dir.path(), kNormalUser);
        // The checkout may sit in a private folder the user cannot enter: it runs a copy.
        if (vt::run_program({"/usr/bin/test", "-x", driver.string()}, {}, user).status != 0) {
            const auto copy = dir / "normal_user_driver";
            fs::copy_file(driver, copy);
            ASSERT_EQ(::lchown(copy.c_str(), kNormalUser, kNormalUser), 0);
            driver = copy;
        }
    }
    bool reachable() {
        return vt::run_program({"/usr/bin/test", "-w", root.string()}, {}, user).status == 0;
    }
    Ran run(std::vector<std::string> args) {
        std::vector<std::string> argv = {driver.string(), root.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto outcome = vt::run_program(
            argv, {{"HOME", dir.path().string()}, {"TMPDIR", dir.path().string()}}, user,
            std::chrono::minutes(1));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        auto out = nlohmann::json::parse(outcome.out, nullptr, false);
        if (!out.is_object()) return {"(no answer) " + outcome.err, {}};
        return {out["answer"].get<std::string>(), out["notices"].get<std::vector<std::string>>()};
    }
    // The names beside a target folder that a swap or an update copy sets aside.
    static std::vector<std::string> set_aside(const fs::path& parent) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(parent))
            if (entry.path().filename().string().starts_with(".varuno-restore-"))
                names.push_back(entry.path().filename());
        return names;
    }
    // Where a restore sets the old folder aside, as a kill leaves it.
    fs::path discarded(const std::string& id) const {
        return game_dir().parent_path() / (".varuno-restore-" + id + "-discarded");
    }
    // Such a tree, holding a read-only folder, at `tree`.
    static fs::path plant(const fs::path& tree) {
        vt::write_tree(tree, {{"options.txt", "old\n"}, {"config/locked/a.json", "{}"}});
        fs::permissions(tree / "config/locked", fs::perms(0500));
        return tree;
    }
};

#define SKIP_UNLESS_REACHABLE()                                                             \
    if (!reachable())                                                                       \
    GTEST_SKIP() << "another user cannot reach the temporary folder " << dir.path()

TEST_F(NormalUser, ReadOnlyFoldersGoWithEveryTreeTheLauncherSetAside) {
    const vt::Tree kept = {{"options.txt", "renderDistance:12\n"},
                           {"config/", ""},
                           {"config/locked/", ""},
                           {"config/locked/a.json", "{}"}};
    const auto lock = [](const fs::path& folder) {
        fs::permissions(folder / "config/locked", fs::perms(0500));
    };
    struct Road {
        const char* name;
        std::function<std::vector<std::string>()> prepare;  // the driver's arguments
        fs::path target;    // beside it nothing may stay
        bool restored;      // the target holds the snapshot's content after
    };
    std::string snapshot;
    fs::path planted;
    const auto restore_of = [&](const std::string& kind, const std::string& id,
                                const fs::path& folder) {
        return [&, kind, id, folder] {
            vt::write_tree(folder, kept);
            snapshot = create(kind, id)["id"];
            vt::write_file(folder / "options.txt", "renderDistance:4\n");
            lock(folder);
            return std::vector<std::string>{"restore", kind, id, snapshot};
        };
    };
    const auto leftover = [&] {
        vt::write_tree(game_dir(), kept);
        planted = plant(discarded(platform::new_uuid_v4()));
        return std::vector<std::string>{"start"};
    };
    // Moved in after the start, so the start-up sweep does not take it first.
    const auto cleaned = [&] {
        vt::write_tree(game_dir(), kept);
        planted = discarded(platform::new_uuid_v4());
        return std::vector<std::string>{"clean", "temporary", plant(dir / "planted").string(),
                                        planted.string()};
    };
    const std::vector<Road> roads = {
        {"a restore over a server", restore_of("server", server_id, server_dir()), server_dir(),
         true},
        {"a restore over an instance", restore_of("instance", instance_id, game_dir()),
         game_dir(), true},
        {"a graphics change",
         [&] {
             vt::write_tree(game_dir(), kept);
             lock(game_dir());
             return std::vector<std::string>{
                 "graphics", instance_id,
                 platform::digest_hex(platform::HashKind::sha256, kept.at("options.txt"))};
         },
         game_dir(), false},
        {"the start-up sweep", leftover, game_dir(), false},
        {"storage cleanup of temporary files", cleaned, game_dir(), false},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        if (!core) start();
        for (const auto& folder : {game_dir(), server_dir()}) {
            if (fs::exists(folder / "config/locked"))
                fs::permissions(folder / "config/locked", fs::perms::owner_all);
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        planted.clear();
        const auto args = road.prepare();
        // Handed over before any start-up sweep as root could take the planted tree.
        hand_over();
        SKIP_UNLESS_REACHABLE();
        const auto ran = run(args);
        EXPECT_TRUE(ran.answer == "ok" || (!ran.answer.empty() &&
                                           std::ranges::all_of(ran.answer, ::isdigit)))
            << ran.answer;
        EXPECT_EQ(ran.notices, std::vector<std::string>{});
        EXPECT_EQ(set_aside(road.target.parent_path()), std::vector<std::string>{});
        if (!planted.empty()) {
            EXPECT_FALSE(fs::exists(planted));
        }
        if (road.restored) {
            EXPECT_EQ(vt::read_file(road.target / "options.txt"), "renderDistance:12\n");
        }
    }
}

// A graphics change edits options.txt only: every other entry keeps its bits, a read-only
// folder too, though the update copy had to be filled inside it.
TEST_F(NormalUser, AGraphicsChangeKeepsEveryOtherEntrysMode) {
    const vt::Tree tree = {{"options.txt", "renderDistance:12\n"}, {"config/locked/a.json", "{}"},
                           {"config/open.txt", "o"}, {"saves/w/level.dat", "l"}};
    vt::write_tree(game_dir(), tree);
    const std::vector<std::pair<std::string, fs::perms>> modes = {
        {"config/locked/a.json", fs::perms(0444)}, {"config/locked", fs::perms(0500)},
        {"config/open.txt", fs::perms(0600)},      {"saves/w", fs::perms(0750)},
        {"saves", fs::perms(0555)},                {"config", fs::perms(0711)},
        {"options.txt", fs::perms(0640)},          {"", fs::perms(0750)}};
    for (const auto& [path, mode] : modes) fs::permissions(game_dir() / path, mode);
    hand_over();
    SKIP_UNLESS_REACHABLE();
    const auto ran =
        run({"graphics", instance_id,
             platform::digest_hex(platform::HashKind::sha256, tree.at("options.txt"))});
    EXPECT_EQ(ran.answer, "ok");
    EXPECT_EQ(vt::read_file(game_dir() / "options.txt"), "renderDistance:8\n");
    for (const auto& [path, mode] : modes) {
        EXPECT_EQ(fs::symlink_status(game_dir() / path).permissions(), mode) << path;
    }
    fs::permissions(game_dir() / "config/locked", fs::perms::owner_all);
    fs::permissions(game_dir() / "saves", fs::perms::owner_all);
}

// A restore by a user other than root gives an entry back the live entry's group where that is
// one of his groups, and where it is a group he may not give, the entry keeps his own without a
// failure; the set-group-ID bit stays either way. The driver keeps the supplementary groups it is
// started with: this process takes one for the while.
TEST_F(NormalUser, ARestoreGivesBackTheGroupsTheUserMayGive) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give entries a group their user is not in";
    constexpr gid_t kMember = 4343;
    constexpr gid_t kForeign = 4242;
    std::vector<gid_t> before = vt::supplementary_groups();
    ASSERT_EQ(::setgroups(1, &kMember), 0) << std::strerror(errno);
    struct Groups {
        std::vector<gid_t>& before;
        ~Groups() { ::setgroups(before.size(), before.data()); }
    } restore_groups{before};

    using Marks = vt::EntryMarks;
    const std::vector<std::tuple<std::string, Marks, Marks>> entries = {
        // path, live, restored
        {"shared/world.dat", {0640, kMember}, {0640, kMember}},
        {"shared", {02770, kMember}, {02770, kMember}},
        {"foreign/x.txt", {0640, kForeign}, {0640, kNormalUser}},
        {"foreign", {02770, kForeign}, {02770, kNormalUser}},
    };
    vt::write_tree(game_dir(), {{"shared/world.dat", "w"}, {"foreign/x.txt", "x"}});
    const auto mark = [&](bool grouped) {
        for (const auto& [path, live, restored] : entries) {
            const fs::path entry = game_dir() / path;
            if (grouped) {
                ASSERT_EQ(::lchown(entry.c_str(), kNormalUser, live.group), 0) << path;
            }
            ASSERT_EQ(::chmod(entry.c_str(), live.mode), 0) << path;
        }
    };
    mark(false);
    const std::string snapshot = create("instance", instance_id)["id"];
    hand_over();
    SKIP_UNLESS_REACHABLE();
    mark(true);
    EXPECT_EQ(run({"restore", "instance", instance_id, snapshot}).answer, "ok");
    for (const auto& [path, live, restored] : entries)
        EXPECT_EQ(vt::entry_marks(game_dir() / path), restored) << path;
}

TEST_F(NormalUser, WhatStillCannotBeRemovedIsNamedWithWhatWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave a folder of another owner";
    vt::write_tree(game_dir(), {{"options.txt", "x"}});
    // Two leftovers in name order: the first removable, the second holding a folder of root's.
    const std::string first = "00000000-0000-4000-8000-000000000001";
    const std::string second = "00000000-0000-4000-8000-000000000002";
    const auto removable = discarded(first);
    const auto held = discarded(second);
    plant(dir / "first");
    plant(dir / "second");
    hand_over();
    SKIP_UNLESS_REACHABLE();
    vt::write_tree(dir / "second/root-owned", {{"f", "held"}});
    const auto shown = [&](const fs::path& path) { return fs::relative(path, root).string(); };

    // Moved in after the start, so the start-up sweep does not take them first.
    const auto cleaned = run({"clean", "temporary", (dir / "first").string(), removable.string(),
                              (dir / "second").string(), held.string()});
    EXPECT_EQ(cleaned.answer, "'" + shown(held) +
                                  "' 항목을 지우지 못했습니다: Permission denied. 그 앞의 항목 "
                                  "1개(6 바이트)는 지웠습니다.");
    EXPECT_FALSE(fs::exists(removable));
    EXPECT_TRUE(fs::exists(held / "root-owned/f"));

    const auto started = run({"start"});
    EXPECT_EQ(started.answer, "ok");
    EXPECT_EQ(started.notices,
              std::vector<std::string>{"더 이상 필요 없는 폴더를 지우지 못했습니다: " + held.string() +
                                       " (Permission denied). 저장 공간 정리의 임시 파일에서 다시 "
                                       "지울 수 있습니다."});
}

TEST_F(NormalUser, AFileItsOwnerCannotReadIsNamed) {
    struct Case {
        const char* name;
        mode_t mode;
        bool restore;
    };
    const fs::path secret = game_dir() / "config/secret.txt";
    for (const auto& c : {Case{"no bits, a snapshot", 0000, false},
                          Case{"write only, a snapshot", 0200, false},
                          Case{"no bits, a restore", 0000, true},
                          Case{"write only, a restore", 0200, true}}) {
        SCOPED_TRACE(c.name);
        if (!core) start();
        fs::remove_all(game_dir());
        vt::write_tree(game_dir(), {{"options.txt", "x"}, {"config/secret.txt", "s"}});
        const std::string snapshot = create("instance", instance_id)["id"];
        fs::permissions(secret, fs::perms(c.mode));
        hand_over();
        SKIP_UNLESS_REACHABLE();
        const auto ran = c.restore ? run({"restore", "instance", instance_id, snapshot})
                                   : run({"snapshot", "instance", instance_id});
        EXPECT_EQ(ran.answer, "'" + secret.string() + "' 파일을 읽지 못했습니다: Permission denied");
    }
}

// A folder its owner cannot list (no bits) or read (write and search only) inside a target is
// named on each road that walks the target: a snapshot, a restore and the automatic pass.
TEST_F(NormalUser, AFolderItsOwnerCannotReadIsNamed) {
    const fs::path locked = game_dir() / "config/locked";
    const std::string named = "'" + locked.string() + "' 폴더를 읽지 못했습니다: Permission denied";
    for (const mode_t mode : {0000, 0300}) {
        for (const std::string road : {"snapshot", "restore", "automatic"}) {
            SCOPED_TRACE(road + " " + std::to_string(mode));
            if (!core) start();
            if (fs::exists(locked)) fs::permissions(locked, fs::perms::owner_all);
            fs::remove_all(game_dir());
            vt::write_tree(game_dir(), {{"options.txt", "x"}, {"config/locked/a.json", "{}"}});
            std::vector<std::string> args = {"snapshot", "instance", instance_id};
            std::string expected = named;
            if (road == "restore")
                args = {"restore", "instance", instance_id, create("instance", instance_id)["id"]};
            if (road == "automatic") {
                backups::AutomaticStatus status;
                status.policy = {true, 6, 5};
                ASSERT_TRUE(
                    backups::write_backup_status(core->storage, "instance", instance_id, status));
                args = {"automatic", "1800000000"};
                expected = std::string(app::sentence::automatic_failed) + named;
            }
            fs::permissions(locked, fs::perms(mode));
            hand_over();
            SKIP_UNLESS_REACHABLE();
            EXPECT_EQ(run(args).answer, expected);
        }
    }
    fs::permissions(locked, fs::perms::owner_all);
}

// Storage cleanup shows a set-aside tree holding a folder its owner cannot list apart, with the
// folder's path, and previews and cleans the other temporary items.
TEST_F(NormalUser, ATreeWithAnUnreadableFolderIsShownApartFromTheCleanup) {
    vt::write_tree(game_dir(), {{"options.txt", "x"}});
    const auto held = discarded("00000000-0000-4000-8000-000000000001");
    const auto free = discarded("00000000-0000-4000-8000-000000000002");
    plant(dir / "held");
    plant(dir / "free");
    fs::permissions(dir / "held/config/locked", fs::perms::none);
    hand_over();
    SKIP_UNLESS_REACHABLE();
    const auto below = [&](const fs::path& path) { return fs::relative(path, root).string(); };
    const auto preview = nlohmann::json::parse(
        run({"preview", "temporary", (dir / "held").string(), held.string(),
             (dir / "free").string(), free.string()})
            .answer,
        nullptr, false);
    ASSERT_TRUE(preview.is_object()) << preview;
    ASSERT_EQ(preview["items"].size(), 1u) << preview;
    EXPECT_EQ(preview["items"][0]["name"], below(free));
    EXPECT_EQ(preview["skipped"],
              nlohmann::json::array({{{"name", below(held)},
                                      {"reason", "'" + (held / "config/locked").string() +
                                                     "' 폴더를 읽을 수 없어 정리하지 않습니다. "
                                                     "폴더에서 직접 정리해 주세요."}}}));
    // Moved out and in again, so the next start-up sweep does not take them first.
    fs::rename(held, dir / "held");
    fs::rename(free, dir / "free");
    const auto cleaned = run({"clean", "temporary", (dir / "held").string(), held.string(),
                              (dir / "free").string(), free.string()});
    EXPECT_EQ(cleaned.answer, "6");
    EXPECT_FALSE(fs::exists(free));
    EXPECT_TRUE(fs::exists(held / "options.txt"));
    fs::permissions(held / "config/locked", fs::perms::owner_all);
}

}  // namespace
