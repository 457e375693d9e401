// Backups and storage cleanup as a user other than root, whom permission bits do stop: folders
// the user made read-only inside a tree the launcher set aside, what still cannot be removed,
// and files their owner cannot read. The commands run in a driver program under that user id.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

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

}  // namespace
