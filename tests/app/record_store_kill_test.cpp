// A store of a checked record (a server's confirmed build, a version document's checksum) killed
// in the middle of its write leaves its fixed temporary file beside the record, and an atomic
// write of a journal or record its fresh hidden one; the next start removes them and keeps the
// record and whatever else lies there. Kept in its own executable so the
// forked writer starts from a process without worker threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include "app/commands/storage_panel_commands.hpp"
#include "app/core.hpp"
#include "app/record_leftovers.hpp"
#include "backups/restore_journal.hpp"
#include "minecraft/stored_version.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "servers/software_choice.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
namespace vt = varuno::testing;

namespace {

constexpr rlim_t kWrittenBeforeKill = 16;

servers::SoftwareChoice paper_choice(std::string build) {
    servers::SoftwareChoice choice;
    choice.software = "paper";
    choice.version = "1.21.1";
    choice.build = build;
    choice.jar = {"paper-1.21.1-" + build + ".jar", "https://fill-data.papermc.io/v1/objects/ab",
                  1024, std::string(64, 'a')};
    return choice;
}

// Runs `write` in a child whose files may hold kWrittenBeforeKill bytes only: the write that
// would pass them ends the child by SIGKILL, its temporary file half written.
int run_killed_in_write(const std::function<void()>& write) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, +[](int) { ::raise(SIGKILL); });
        const rlimit limit{kWrittenBeforeKill, kWrittenBeforeKill};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        write();
        ::_exit(0);
    }
    return vt::wait_child(pid).value_or(-1);
}

// What kills at the atomic writes leave: a restore journal's write killed half way leaves "." + a
// UUID + ".tmp" in backups, and kills at the other atomic writes the same in runs and in an
// instance's own folder. Beside them, what the next start must keep: the game folder's and
// anything not such a file are the user's.
struct AtomicLeftovers {
    std::string instance;
    std::vector<fs::path> gone;
    std::vector<fs::path> kept;
    fs::path linked;
};

std::string atomic_temp() {
    return "." + platform::new_uuid_v4() + ".tmp";
}

AtomicLeftovers leave_atomic_temporaries(const fs::path& root) {
    AtomicLeftovers left;
    left.instance = platform::new_uuid_v4();
    for (const char* folder : {"backups", "runs"}) fs::create_directories(root / folder);
    fs::create_directories(root / "instances" / left.instance / "minecraft");
    backups::Journal journal;
    journal.id = platform::new_uuid_v4();
    journal.kind = "instance";
    journal.target_id = left.instance;
    const int status = run_killed_in_write([&] {
        (void)backups::write_restore_journal(
            journal, root / "backups" / ("restore-" + journal.id + ".json"));
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    left.gone = platform::uuid_named_files(root / "backups", platform::kAtomicTempPrefix,
                                           platform::kAtomicTempSuffix);
    EXPECT_EQ(left.gone.size(), 1u);
    for (const fs::path& file : left.gone) EXPECT_EQ(fs::file_size(file), kWrittenBeforeKill);
    for (const fs::path& file :
         {root / "runs" / atomic_temp(), root / "instances" / left.instance / atomic_temp()}) {
        vt::write_file(file, "half");
        left.gone.push_back(file);
    }
    left.kept = {root / "instances" / left.instance / "minecraft" / atomic_temp(),
                 root / "backups" / ".not-an-id.tmp", root / "backups" / (atomic_temp() + "x"),
                 root / "backups" / atomic_temp() / "inside"};
    for (const fs::path& file : left.kept) {
        fs::create_directories(file.parent_path());
        vt::write_file(file, "theirs");
    }
    left.linked = root / "runs" / atomic_temp();
    fs::create_symlink(left.kept[0], left.linked);
    // An instance's folder that is a link leads elsewhere: nothing there is looked at.
    const fs::path elsewhere = root.parent_path() / "elsewhere";
    fs::create_directories(elsewhere);
    left.kept.push_back(elsewhere / atomic_temp());
    vt::write_file(left.kept.back(), "theirs");
    fs::create_symlink(elsewhere, root / "instances" / platform::new_uuid_v4());
    return left;
}

// After the start: those gone, the others kept; storage cleanup counts a temporary a later kill
// left once its writer can no longer own it, never one a write may be using.
void expect_atomic_temporaries_swept(app::Core& core, const AtomicLeftovers& left) {
    for (const fs::path& file : left.gone) EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : left.kept) EXPECT_EQ(vt::read_file(file), "theirs") << file;
    EXPECT_TRUE(fs::is_symlink(left.linked));
    const fs::path abandoned = core.data_root() / "instances" / left.instance / atomic_temp();
    const fs::path fresh = core.data_root() / "backups" / atomic_temp();
    vt::write_file(abandoned, "half");
    vt::write_file(fresh, "half");
    fs::last_write_time(abandoned, fs::file_time_type::clock::now() - app::kAbandonedWriteAge -
                                       std::chrono::minutes(1));
    const auto counted = app::cleanup_leftovers(core, false)();
    EXPECT_EQ(std::ranges::count(counted, abandoned), 1);
    EXPECT_EQ(std::ranges::count(counted, fresh), 0);
}

TEST(RecordStoreKilled, TheNextStartRemovesTheTemporaryItLeftAndNothingElse) {
    vt::TempDir dir;
    const fs::path root = dir / "root";
    const fs::path server = root / "servers/s1";
    const fs::path version = root / "versions/1.21.1";
    fs::create_directories(server);
    fs::create_directories(version);
    ASSERT_TRUE(servers::store_software_choice(server, paper_choice("77")));
    const auto stored = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(server))
            files.emplace(entry.path().filename(), vt::read_file(entry.path()));
        return files;
    };
    auto expected = stored();

    struct Kill {
        const char* name;
        std::function<void()> write;
        fs::path left;
    };
    const Kill kills[] = {
        {"a new build's choice",
         [&] { (void)servers::store_software_choice(server, paper_choice("78")); },
         server / "software-choice.json.tmp"},
        {"a version document's checksum",
         [&] { (void)minecraft::store_version_sha1(version / "1.21.1.json", std::string(40, 'a')); },
         version / "1.21.1.json.sha1.tmp"},
    };
    for (const Kill& kill : kills) {
        SCOPED_TRACE(kill.name);
        const int status = run_killed_in_write(kill.write);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_EQ(fs::file_size(kill.left), kWrittenBeforeKill);
    }
    // Every kill before the first start: a forked writer must not inherit a Core's pools.
    const AtomicLeftovers atomic = leave_atomic_temporaries(root);
    EXPECT_EQ(vt::read_file(server / "software-choice.json"), expected.at("software-choice.json"));
    // What kills at the other writes leave.
    const std::vector<fs::path> built = {root / "servers/s2/software-choice.json.sha256.tmp",
                                         version / "1.21.1.json.tmp"};
    for (const fs::path& left : built) {
        fs::create_directories(left.parent_path());
        vt::write_file(left, "half");
    }
    // Names and kinds no store makes: the user's and what only looks like ours.
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    vt::write_file(outside / "linked.json.tmp", "theirs");
    fs::create_symlink(outside, root / "versions/linked");
    vt::write_file(outside / "mine.txt", "theirs");
    fs::create_symlink(outside / "mine.txt", root / "servers/s2/software-choice.json.tmp");
    const std::vector<fs::path> kept = {server / "notes.tmp",
                                        root / "servers/s3/software-choice.json.tmp/inside",
                                        root / "versions/other/1.21.1.json.tmp"};
    for (const fs::path& file : kept) {
        fs::create_directories(file.parent_path());
        vt::write_file(file, "theirs");
    }

    auto core = app::Core::create(root, {}).value();
    for (const Kill& kill : kills) EXPECT_FALSE(fs::exists(kill.left)) << kill.left;
    for (const fs::path& left : built) EXPECT_FALSE(fs::exists(left)) << left;
    for (const fs::path& file : kept) EXPECT_EQ(vt::read_file(file), "theirs") << file;
    EXPECT_EQ(vt::read_file(outside / "linked.json.tmp"), "theirs");
    EXPECT_TRUE(fs::is_symlink(root / "servers/s2/software-choice.json.tmp"));
    EXPECT_EQ(vt::read_file(outside / "mine.txt"), "theirs");
    expected.emplace("notes.tmp", "theirs");
    EXPECT_EQ(stored(), expected);
    servers::LocalServer paper;
    paper.software = "paper";
    paper.version = "1.21.1";
    paper.software_version = "77";
    EXPECT_TRUE(servers::load_software_choice(server, paper));
    expect_atomic_temporaries_swept(*core, atomic);
    vt::release_and_wait(core);
}

}  // namespace
