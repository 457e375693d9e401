// Moving the data root: the verified copy end to end, every refusal, the location file with its
// backup, the progress event, and the main thread staying free while a move runs.
#include "storage/data_move.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <latch>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/commands/storage_panel_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/events.hpp"
#include "app/guards.hpp"
#include "app/install.hpp"
#include "platform/sqlite.hpp"
#include "storage/data_root.hpp"
#include "storage/db_support.hpp"
#include "storage/preferences.hpp"
#include "storage/storage_tree.hpp"
#include "storage/storage_usage.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

// Stands in for the desktop application: it keeps what the launcher sends and answers with what
// the test has set.
struct RecordingApp : app::AppHandle {
    fs::path data_dir;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<std::string> titles;
    // The default is a successful answer without a folder, as when the dialog is cancelled.
    Result<std::optional<fs::path>> pick = std::optional<fs::path>{};
    std::atomic<int> restarts{0};

    void emit(std::string_view event, std::string payload) override {
        // Events may come from the thread that runs the move, so the list is locked here and by a
        // test that reads it afterwards.
        std::lock_guard lock(mutex);
        events.emplace_back(event, std::move(payload));
    }
    Result<fs::path> app_data_dir() override { return data_dir; }
    Result<std::optional<fs::path>> choose_folder(std::string_view title) override {
        titles.emplace_back(title);
        return pick;
    }
    Status restart() override {
        // The restart is only counted. The core stays alive, so a test can still look at its state
        // after a finished move.
        ++restarts;
        return {};
    }
};

// One launcher with a filled data root, a separate target drive and a fake clock. The order of
// members matters: dir comes first because the paths are built from it, and core comes last so
// that it lets go of its options, whose callbacks point back into this object, before the members
// they use are destroyed.
struct Move {
    vt::TempDir dir;
    fs::path app_data = dir / "appdata";
    fs::path drive = dir / "drive";
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    // 1 TiB free unless a test lowers it.
    std::atomic<std::uint64_t> available{1ull << 40};
    std::function<void(std::string_view, const fs::path&)> on_step;
    std::shared_ptr<app::Core> core;

    // small_files sets how many small files populate_root adds; tests that do not depend on a
    // large copy pass a low number.
    explicit Move(int small_files = 120) {
        fs::create_directories(app_data);
        fs::create_directories(drive);
        app->data_dir = app_data;
        app::CoreOptions options;
        options.clock = clock;
        options.opener = [](const fs::path&) -> Status { return {}; };
        // The free space is read at the time of the call, so a test can measure the root first and
        // set the limit afterwards.
        options.volume_space = [this](const fs::path&) {
            return std::optional<storage::VolumeSpace>({1ull << 41, available.load()});
        };
        // The core keeps this wrapper rather than on_step itself. A test can therefore assign its
        // hook after the core exists, and an empty hook is skipped.
        options.on_step = [this](std::string_view step, const fs::path& subject) {
            if (on_step) on_step(step, subject);
        };
        auto created = app::Core::create(app_data / "VarunoData", options);
        EXPECT_TRUE(created) << created.error().message;
        core = *created;
        core->storage.official_dir = dir / "official";  // never the user's own
        vt::populate_root(core->storage, small_files);
    }
    const fs::path& old_root() const { return core->storage.data_root; }
    // Runs the confirmed move on the calling thread, without the command layer, so its error can
    // be read directly.
    Status run(const std::string& target) {
        return app::migrate_storage(*core, *app, target, true);
    }
    // Goes through the command by name with JSON arguments, as the user interface would, and gives
    // back the JSON reply.
    app::Reply call(const std::string& name, json args) {
        return vt::call_command(core, app, name, std::move(args));
    }
    // After a refusal nothing is held and the launcher goes on with the old root.
    void expect_released() {
        EXPECT_FALSE(core->protecting_data.load());
        EXPECT_FALSE(core->sign_in_lock->is_held());
        // Trying the lock instead of waiting for it turns a guard left behind into a failed check
        // rather than a hanging test.
        std::unique_lock guard(core->guard_lock, std::try_to_lock);
        EXPECT_TRUE(guard.owns_lock());
        // This holds only where no earlier move wrote a location file.
        EXPECT_FALSE(fs::exists(app_data / "storage-location.json"));
        EXPECT_EQ(app->restarts.load(), 0);
    }
};

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    // The order of a directory listing is unspecified, so the names are sorted before they are
    // compared. Names starting with a dot are included, which lets the tests see a hidden staging
    // folder.
    std::ranges::sort(out);
    return out;
}

std::string progress(std::uint64_t completed, std::uint64_t total, const std::string& message) {
    // ordered_json keeps the members in the order written here. Plain json would sort them by name
    // and put message before total, and the text comparison would fail.
    return nlohmann::ordered_json{{"completed", completed}, {"total", total}, {"message", message}}
        .dump();
}

}  // namespace

TEST(DataMove, CopiesVerifiesAndSwitchesTheRoot) {
    Move m;
    const auto old_root = m.old_root();
    // An open connection keeps the write-ahead log and shared memory files in the old root.
    auto held = vt::raw_db(m.core->storage);
    // The statement is stepped but not finished, so its read stays open. The row written next then
    // has to stay in the write-ahead log, and the move must still bring it along.
    auto read = held.prepare("SELECT count(*) FROM settings");
    ASSERT_TRUE(read && read->step());
    ASSERT_TRUE(storage::put_setting(m.core->storage, "written-late", "yes"));
    ASSERT_TRUE(fs::exists(old_root / "launcher.sqlite3-wal"));
    ASSERT_TRUE(fs::exists(old_root / "launcher.sqlite3-shm"));

    // The database engine may fold its log back into the file; everything else stays as it was.
    const auto before = vt::tree_manifest(old_root, vt::kRunFiles);
    std::uint64_t skipped = 0;
    // Measured after the late row was written, since the space check works on the size at the
    // start of the move.
    const std::uint64_t total = storage::measure_path(old_root, skipped);
    // The move asks for the size of the root plus 64 MiB. The refusal test below offers one byte
    // less.
    m.available = total + 64ull * 1024 * 1024;  // exactly enough
    std::vector<std::string> copied;
    std::vector<std::string> steps;
    // Copied files are kept by name and the single steps in order. file_read is left out because
    // it is reported for individual files and would drown the sequence.
    m.on_step = [&](std::string_view step, const fs::path& subject) {
        if (step == storage::move_step::file_copied) copied.push_back(subject.filename().string());
        else if (step != storage::move_step::file_read)
            steps.emplace_back(step);
    };

    const auto new_root = m.drive / "NewRoot";
    auto reply = m.call("migrate_storage", {{"target", new_root.string()}, {"confirmed", true}});
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, "null");
    EXPECT_EQ(m.app->restarts.load(), 1);
    EXPECT_TRUE(m.core->protecting_data.load());  // until the restart

    EXPECT_EQ(vt::tree_manifest(old_root, vt::kRunFiles), before);
    EXPECT_EQ(vt::tree_manifest(new_root, vt::kRunFiles), before);
    // An absolute link into the old root must point into the new one after the move. Otherwise it
    // would still lead to the old data and break once that is deleted.
    EXPECT_EQ(fs::read_symlink(new_root / "instances" / vt::kInstanceB / "minecraft/mods"),
              new_root / "instances" / vt::kInstanceA / "minecraft/mods");
    // The lock file belongs to the running launcher, not to the data.
    EXPECT_FALSE(fs::exists(new_root / "launcher.lock"));
    EXPECT_GT(copied.size(), 120u);
    for (const auto& name : vt::kRunFiles) EXPECT_EQ(std::ranges::count(copied, name), 0) << name;
    EXPECT_EQ(names_in(m.drive), (std::vector<std::string>{"NewRoot"}));  // no staging left
    // The new tree is on the disk before the location file may name it.
    namespace step = storage::move_step;
    // location_backed_up is missing from the sequence because a first move has no earlier location
    // file to back up.
    const std::vector<std::string_view> order = {
        step::staging_created, step::database_copied,       step::staging_renamed,
        step::root_synced,     step::location_temp_written, step::location_written};
    EXPECT_EQ(steps, std::vector<std::string>(order.begin(), order.end()));

    auto moved = storage::init_storage(new_root);
    ASSERT_TRUE(moved);
    // The late row arrives although it was written while another connection was reading.
    EXPECT_EQ(storage::get_setting(*moved, "written-late"), "yes");
    auto a = instances::load_instance(*moved, vt::kInstanceA);
    auto b = instances::load_instance(*moved, vt::kInstanceB);
    ASSERT_TRUE(a && b);
    // A Java path inside the old root is rewritten to the new one; a path outside it, such as the
    // system Java below, stays as it was.
    EXPECT_EQ(a->java_path, (new_root / "runtimes/java-21/bin/java").string());
    EXPECT_EQ(b->java_path, "/usr/lib/jvm/java-17/bin/java");

    // The location file holds nothing but the path as a JSON string.
    EXPECT_EQ(vt::read_file(m.app_data / "storage-location.json"), json(new_root.string()).dump());
    // The exact list also shows that no temporary file, backup or staging record remains.
    EXPECT_EQ(names_in(m.app_data),
              (std::vector<std::string>{"VarunoData", "storage-location.json"}));
    EXPECT_EQ(storage::resolve_data_root(m.app_data), new_root);

    std::lock_guard lock(m.app->mutex);
    ASSERT_EQ(m.app->events.size(), 2u);  // the clock stands still: only the first and the last
    EXPECT_EQ(m.app->events.front().first, "launcher:migration");
    EXPECT_EQ(m.app->events.front().second, progress(0, total, "원본을 보존하며 복사·검증 중"));
    EXPECT_EQ(m.app->events.back().second,
              progress(total, total, "복사와 검증 완료. 런처를 다시 엽니다."));
}

TEST(DataMove, LetsGoOfTheDatabasesBeforeTheCopyAndWhenItEnds) {
    Move m;
    const auto old_database = m.old_root() / "launcher.sqlite3";
    // Connections of two threads to the old database, one of them still alive during the move.
    ASSERT_TRUE(storage::put_setting(m.core->storage, "before-move", "yes"));
    // Keeps the second thread, and with it any connection it owns, alive until the move has ended.
    std::promise<void> moved;
    std::latch used(1);
    // The paths are copied into the thread, so it does not read the core while the move is working
    // on it.
    std::thread other([&, paths = m.core->storage] {
        EXPECT_TRUE(storage::list_accounts(paths));
        used.count_down();
        moved.get_future().wait();
    });
    // The move may start only after the second thread has used the database; otherwise there might
    // be no second connection to let go of.
    used.wait();
    // An empty optional means the hook did not run, while an empty list means that no file was
    // open. Only the first copied file is looked at.
    std::optional<std::vector<std::string>> open_during_copy;
    m.on_step = [&](std::string_view step, const fs::path&) {
        if (step == storage::move_step::file_copied && !open_during_copy)
            open_during_copy = vt::open_files_under(old_database);
    };

    const auto new_root = m.drive / "NewRoot";
    const auto done = m.run(new_root.string());
    // The thread is released and joined before the result is asserted. An early return with the
    // thread still joinable would end the whole test program.
    moved.set_value();
    other.join();
    ASSERT_TRUE(done) << done.error().message;
    ASSERT_TRUE(open_during_copy);
    EXPECT_EQ(*open_during_copy, std::vector<std::string>{});
    EXPECT_EQ(vt::open_files_under(old_database), std::vector<std::string>{});
    // The moved database is whole in its own file: no log beside it holds a part of it.
    const auto new_database = new_root / "launcher.sqlite3";
    EXPECT_EQ(vt::open_files_under(new_database), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(new_root / "launcher.sqlite3-wal"));
    // Only the main file is copied, into a folder of its own. If part of the data were still in a
    // log, the rewritten Java path read below would be missing or old.
    const auto alone = m.dir / "alone" / "launcher.sqlite3";
    fs::create_directories(alone.parent_path());
    fs::copy_file(new_database, alone);
    auto copy = platform::Database::open(alone);
    ASSERT_TRUE(copy);
    auto java = platform::query_single_text(
        *copy, "SELECT json_extract(json,'$.java_path') FROM instances WHERE id=?1",
        vt::kInstanceA);
    ASSERT_TRUE(java && *java);
    EXPECT_EQ(**java, (new_root / "runtimes/java-21/bin/java").string());
    // Assigning an empty Database closes the connection, so the last check finds no open file.
    copy = platform::Database();
    EXPECT_EQ(vt::open_files_under(alone), std::vector<std::string>{});
}

TEST(DataMove, RefusalsLeaveTheOldRootAndLocationAlone) {
    // target prepares the fresh Move and returns the path to move to. A sentence ending in a colon
    // and a space is compared as a prefix, because a path follows it. staging_left marks a refusal
    // that comes only after copying has begun.
    struct Case {
        const char* what;
        std::function<std::string(Move&)> target;  // prepares the case
        std::string sentence;
        bool staging_left = false;
    };
    const std::vector<Case> cases = {
        {"relative", [](Move&) { return std::string("drive/New"); }, "절대 경로를 선택해 주세요."},
        {"root only", [](Move&) { return std::string("/"); }, "상위 폴더가 필요합니다."},
        {"missing parent", [](Move& m) { return (m.drive / "missing/New").string(); },
         "No such file or directory"},
        {"no name", [](Move& m) { return (m.drive / "..").string(); },
         "새 폴더 이름을 확인해 주세요."},
        {"inside the root", [](Move& m) { return (m.old_root() / "backups/New").string(); },
         storage::kTargetOverlapMessage.data()},
        {"around the root", [](Move& m) { return m.app_data.string(); },
         storage::kTargetOverlapMessage.data()},
        {"existing empty folder",
         [](Move& m) {
             fs::create_directory(m.drive / "Taken");
             return (m.drive / "Taken").string();
         },
         storage::kTargetOverlapMessage.data()},
        {"one byte short",
         [](Move& m) {
             std::uint64_t skipped = 0;
             // One byte below the size of the root plus the 64 MiB reserve, the counterpart to the
             // exact fit in the first test.
             m.available = storage::measure_path(m.old_root(), skipped) + 64ull * 1024 * 1024 - 1;
             return (m.drive / "New").string();
         },
         "새 위치의 여유 공간이 부족합니다."},
        {"stray link",
         [](Move& m) {
             // The link leads out of the root to a path that this case does not create.
             fs::create_symlink(m.dir / "elsewhere", m.old_root() / "logs/latest.log");
             return (m.drive / "New").string();
         },
         "링크 경로를 처리할 수 없습니다: "},
        {"isolated game folder missing",
         [](Move& m) {
             // The instance record stays while its folder goes, so the refusal comes from
             // comparing the records with the disk.
             fs::remove_all(m.old_root() / "instances" / vt::kInstanceA / "minecraft");
             return (m.drive / "New").string();
         },
         instances::sentence::no_environment_folder.data()},
        {"integrated without the official folder",
         [](Move& m) {
             instances::Instance c;
             c.id = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";
             c.version = "1.21.1";
             // An integrated instance plays in the official folder, which this test points at a
             // path inside its temporary directory.
             c.environment = instances::Environment{"integrated", std::nullopt, {}, true};
             EXPECT_TRUE(instances::upsert_instance(m.core->storage, c));
             return (m.drive / "New").string();
         },
         instances::sentence::no_environment_folder.data()},
        {"pipe",
         [](Move& m) {
             ::mkfifo((m.old_root() / "logs/pipe").c_str(), 0600);
             // A pipe is met only while files are being copied. The staging folder already exists
             // by then and stays behind, unlike in the other cases.
             return (m.drive / "New").string();
         },
         "지원하지 않는 파일 형식입니다.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Move m;
        const auto target = c.target(m);
        // Taken after the case is prepared, since several cases change the old root themselves.
        const auto before = vt::tree_manifest(m.old_root(), vt::kRunFiles);
        auto moved = m.run(target);
        ASSERT_FALSE(moved);
        if (c.sentence.ends_with(": "))
            EXPECT_TRUE(moved.error().message.starts_with(c.sentence)) << moved.error().message;
        else
            EXPECT_EQ(moved.error().message, c.sentence);
        m.expect_released();
        EXPECT_EQ(vt::tree_manifest(m.old_root(), vt::kRunFiles), before);
        auto left = names_in(m.drive);
        if (c.staging_left) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_TRUE(left[0].starts_with(".varuno-migration-"));
        } else {
            // The folder made by the "existing empty folder" case may remain; anything else would
            // have come from the refused move.
            EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"Taken"});
        }
    }
}

TEST(DataMove, ASourceChangedDuringItsCopyEndsTheMove) {
    for (const bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grown" : "touched");
        Move m;
        const auto victim = m.old_root() / "instances" / vt::kInstanceA / "minecraft/options.txt";
        m.on_step = [&](std::string_view step, const fs::path& subject) {
            // The change is made when the move reports reading this one file, so it falls between
            // the start of its copy and the check that the source is still the same.
            if (step != storage::move_step::file_read || subject != victim) return;
            if (grow) {
                vt::write_file(victim, "fov:70\nfov:71\n");
            } else {
                // Only the modification time changes; the access time is left out and the content
                // stays the same. A check of size or content alone would miss this.
                struct timespec later[2] = {{0, UTIME_OMIT}, {1'700'000'000, 1}};
                ::utimensat(AT_FDCWD, victim.c_str(), later, 0);
            }
        };
        auto moved = m.run((m.drive / "New").string());
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().message, "이전 중 원본 파일이 변경되었습니다. 다시 시도해 주세요.");
        // The failure comes in the middle of the copy, yet the locks and the protection must be
        // given back just as after an early refusal.
        m.expect_released();
    }
}

TEST(DataMove, GuardsRefuseBeforeAnythingIsTouched) {
    struct Case {
        const char* what;
        std::function<void(Move&)> busy;
        std::string sentence;
    };
    // Declared outside the loop because the permit must outlive busy() and still be held while the
    // move runs.
    std::optional<base::Permit> sign_in;
    const std::vector<Case> cases = {
        {"game running", [](Move& m) { m.core->running_games.value["run"] = vt::kInstanceA; },
         app::sentence::storage_busy},
        {"server starting", [](Move& m) { m.core->servers.set_server_state("s1", "starting"); },
         app::sentence::storage_busy},
        {"earlier games tracked", [](Move& m) { m.core->recovering_runs = 1; },
         app::sentence::recovery},
        {"signing in", [&](Move& m) { sign_in = m.core->sign_in_lock->try_acquire(); },
         "로그인이 끝난 후 이전해 주세요."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Move m;
        c.busy(m);
        auto moved = m.run((m.drive / "New").string());
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().message, c.sentence);
        // expect_released would not fit here, because in the last case the test itself still holds
        // the sign-in lock.
        EXPECT_FALSE(m.core->protecting_data.load());
        EXPECT_TRUE(names_in(m.drive).empty());
        // Gives the permit back while its core still exists; in the other cases there is nothing
        // to reset.
        sign_in.reset();
    }
    Move m;
    // Without confirmation the move is refused even when nothing is busy.
    EXPECT_EQ(
        app::migrate_storage(*m.core, *m.app, (m.drive / "New").string(), false).error().message,
        "저장 위치 이전을 확인해 주세요.");
    m.expect_released();
}

TEST(DataMove, ALaterMoveRemovesTheStagingLeftBehind) {
    Move m(4);
    const auto pipe = m.old_root() / "logs/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The pipe makes the copy fail after the staging folder was created.
    ASSERT_FALSE(m.run((m.drive / "New").string()));
    ASSERT_EQ(names_in(m.drive).size(), 1u);  // the failed copy's staging folder
    fs::remove(pipe);

    const auto other = m.dir / "other-drive";
    fs::create_directories(other);
    // This move goes to a different drive, so listing the folder beside its own target would not
    // find the old staging. It has to be found through what the failed move recorded.
    auto moved = m.run((other / "New").string());
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_TRUE(names_in(m.drive).empty());
    EXPECT_EQ(names_in(other), (std::vector<std::string>{"New"}));
    // The record of the failed move is gone too, not just its folder.
    EXPECT_EQ(names_in(m.app_data),
              (std::vector<std::string>{"VarunoData", "storage-location.json"}));
}

TEST(DataMove, TheNextStartRemovesTheStagingLeftBehind) {
    Move m(4);
    const auto pipe = m.old_root() / "logs/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_FALSE(m.run((m.drive / "New").string()));
    ASSERT_EQ(names_in(m.drive).size(), 1u);
    // This stands for the next start: it sets off the clean-up, which goes on in the background.
    app::start_event_forwarding(m.core, m.app);
    // The staging folder goes first, then its record: wait for both.
    const std::vector<std::string> only_root{"VarunoData"};
    // Polls for at least ten seconds at most, 1000 rounds of 10 ms, and stops as soon as both are
    // gone.
    for (int i = 0; i < 1000 && (!names_in(m.drive).empty() || names_in(m.app_data) != only_root); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(names_in(m.drive).empty());
    EXPECT_EQ(names_in(m.app_data), only_root);
}

// An install that passes its data guard while a move starts: either the move sees the queued
// job, or the install sees the move's protection; never do both go ahead.
TEST(DataMove, AnInstallAndAMoveNeverBothGoAhead) {
    Move m(0);
    // The launch task does nothing, so a queued job stays unfinished until the test finishes it.
    // The job is then still visible to a move that starts a moment later.
    m.core->services.launch_task = [](std::shared_ptr<app::Core>, std::string, bool,
                                      instances::Instance) {};
    int both = 0;
    for (int round = 0; round < 200; ++round) {
        std::promise<bool> installed;
        auto install_done = installed.get_future().share();
        std::atomic<bool> move_went_on{false};
        // Reaching staging_created means the move got past its guards. It then waits for the
        // install's answer, so the two overlap whenever both were let through.
        m.on_step = [&](std::string_view step, const fs::path& subject) {
            if (step != storage::move_step::staging_created) return;
            move_went_on = true;
            install_done.wait();
            fs::remove_all(subject);  // ends this move quickly, leaving nothing
        };
        std::latch start(2);
        // The install's open window is short and lies somewhere in its first milliseconds: each
        // round starts the move a little later.
        const auto lag = std::chrono::microseconds(20 * (round % 100));
        auto move = std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            std::this_thread::sleep_for(lag);
            return app::migrate_storage_task(*m.core, *m.app, m.app_data,
                                             (m.drive / "New").string());
        });
        std::optional<downloads::Job> job;
        {
            start.arrive_and_wait();
            auto queued =
                app::install_instance_body(m.core, vt::kInstanceA, false, false, std::nullopt);
            if (queued) job = *queued;
            // Set for a refused install as well; the hook would otherwise wait for ever and the
            // round would not end.
            installed.set_value(queued.has_value());
        }
        // The move fails in every round, either refused by its guards or because its staging
        // folder was removed. Success is therefore judged by move_went_on, not by this result.
        ASSERT_FALSE(move.get());
        if (job && move_went_on) ++both;
        // An unfinished job would make the guards refuse the move in the following rounds, and the
        // race would no longer be tested.
        if (job) m.core->downloads->finish_job(job->id, downloads::TaskOutcome{});
        ASSERT_FALSE(m.core->protecting_data.load());
    }
    EXPECT_EQ(both, 0);
}

TEST(DataMove, LocationFileIsReplacedInOneStepAndBackedUp) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> before;
        // How many backup files must exist afterwards: none when there was no earlier location
        // file.
        std::size_t backups;
    };
    const std::vector<Case> cases = {
        {"first move", [](const fs::path&) {}, 0},
        {"moved before",
         [](const fs::path& f) { vt::write_file(f / "storage-location.json", "\"/old/root\"\n"); },
         1},
        {"through a link",
         [](const fs::path& f) {
             // The location file is a link here. The switch must replace the link itself and leave
             // the file behind it as it was.
             vt::write_file(f / "real.json", "\"/old/root\"");
             fs::create_symlink(f / "real.json", f / "storage-location.json");
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Move m;
        const auto folder = m.dir / ("loc-" + std::string(c.what));
        fs::create_directories(folder);
        c.before(folder);
        // Both calls follow a link, so in the last case this is the text of real.json, and the
        // backup must hold that text rather than another link.
        const std::string previous = fs::exists(folder / "storage-location.json")
                                         ? vt::read_file(folder / "storage-location.json")
                                         : "";
        ASSERT_TRUE(storage::write_storage_location({}, folder, "/new/root"));
        EXPECT_EQ(vt::read_file(folder / "storage-location.json"), "\"/new/root\"");
        std::size_t backups = 0;
        for (const auto& name : names_in(folder)) {
            EXPECT_FALSE(name.ends_with(".tmp")) << name;
            if (!name.ends_with(".bak")) continue;
            ++backups;
            EXPECT_TRUE(name.starts_with("storage-location-"));
            // A backup name is the 17 characters of the prefix, 36 characters that tell backups
            // apart, and the 4 of ".bak", 57 together.
            EXPECT_EQ(name.size(), std::string("storage-location-").size() + 36 + 4);
            EXPECT_EQ(vt::read_file(folder / name), previous);
        }
        EXPECT_EQ(backups, c.backups);
        if (fs::exists(folder / "real.json")) {
            EXPECT_EQ(vt::read_file(folder / "real.json"), previous);
        }
    }

    // A location that cannot be backed up stops before the switch; the temporary file stays.
    Move m;
    const auto folder = m.dir / "loc-folder";
    // A folder takes the place of the location file, so it exists but cannot be backed up as a
    // file.
    fs::create_directories(folder / "storage-location.json");
    EXPECT_FALSE(storage::write_storage_location({}, folder, "/new/root"));
    EXPECT_TRUE(fs::is_directory(folder / "storage-location.json"));
    auto left = names_in(folder);
    EXPECT_EQ(std::ranges::count_if(left, [](const std::string& n) { return n.ends_with(".tmp"); }),
              1);
    // The byte 0xFF does not occur in valid UTF-8, so this path cannot be written as a JSON string
    // and is refused.
    EXPECT_FALSE(storage::write_storage_location({}, folder, "/new/\xff"));
}

TEST(DataMove, ProgressEventsAreThrottled) {
    RecordingApp recorder;
    auto clock = std::make_shared<base::FakeClock>();
    // The emitter gets its time from the fake clock, so the test decides exactly how much time
    // lies between two events.
    storage::MigrationProgressEmitter emitter(
        [&](std::string payload) { recorder.emit(storage::kMigrationEvent, std::move(payload)); },
        clock);
    using std::chrono::milliseconds;
    struct Step {
        milliseconds advance;
        std::uint64_t completed;
        bool sent;
    };
    // An event goes out if it is the first, if more than 150 ms have passed since the last one
    // sent, or if the work is complete. Here 0 goes out at 0 ms, 5 and 6 are dropped at 10 and 150
    // ms, and 7 goes out at 151 ms. 100 of 100 follows at once, and 8 is dropped because no time
    // has passed since.
    for (const auto& s :
         {Step{milliseconds(0), 0, true}, Step{milliseconds(10), 5, false},
          Step{milliseconds(140), 6, false},  // 150 ms since the last: still dropped
          Step{milliseconds(1), 7, true}, Step{milliseconds(0), 100, true},
          Step{milliseconds(0), 8, false}}) {
        clock->advance(s.advance);
        const auto count = recorder.events.size();
        emitter.emit({s.completed, 100, "f"});
        EXPECT_EQ(recorder.events.size(), count + (s.sent ? 1 : 0)) << s.completed;
    }
}

TEST(DataMove, ChooseStorageDirectoryProposesAVarunoDataFolder) {
    Move m;
    m.app->pick = std::optional<fs::path>(m.drive);
    auto picked = m.call("choose_storage_directory", json::object());
    ASSERT_TRUE(picked.ok) << picked.json;
    // The user picks the parent folder and the reply adds VarunoData. It is only a proposal and
    // nothing is created, since a move refuses a target that already exists.
    EXPECT_EQ(json::parse(picked.json), (m.drive / "VarunoData").string());
    EXPECT_FALSE(fs::exists(m.drive / "VarunoData"));
    m.app->pick = std::optional<fs::path>{};
    // Cancelling the dialog is a successful null, while a failure of the dialog, as below, becomes
    // an error reply with its own sentence.
    EXPECT_EQ(m.call("choose_storage_directory", json::object()).json, "null");
    m.app->pick = std::unexpected(Failure("not a local file"));
    auto refused = m.call("choose_storage_directory", json::object());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(json::parse(refused.json), "not a local file");
    EXPECT_EQ(m.app->titles.back(), "Varuno 데이터를 저장할 상위 폴더 선택");
}

TEST(DataMove, MainThreadCommandsNeverWaitForARunningMove) {
    Move m;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    // Holds the move just after its staging folder was created, with its guards taken, until the
    // test releases it.
    m.on_step = [&](std::string_view step, const fs::path&) {
        if (step != storage::move_step::staging_created) return;
        entered.set_value();
        released.wait();
    };
    app::Dispatcher d;
    app::register_commands(d);
    d.set_core(m.core);
    std::promise<app::Reply> move_reply;
    ASSERT_TRUE(d.dispatch("migrate_storage",
                           {{"target", (m.drive / "New").string()}, {"confirmed", true}}, m.app,
                           [&](app::Reply r) { move_reply.set_value(r); }));
    // The commands below must meet a move that is already under way; without this wait they could
    // run before its protection is set.
    entered.get_future().wait();

    // Arguments for the commands that cannot do with an empty object; the others get one.
    const std::map<std::string, json> args = {
        {"save_preferences", {{"preferences", json::parse(record::write(storage::Preferences{}))}}},
        {"set_download_limit", {{"mib", 5}}},
        {"open_storage_folder", {{"kind", "root"}}},
    };
    std::map<std::string, app::Reply> replies;
    // The calls run on a thread of their own, so a blocked command shows as a timeout rather than
    // stopping the test for good.
    auto calls = std::async(std::launch::async, [&] {
        for (const auto& spec : app::command_table()) {
            // The names come from the command table, so a main-thread command added later is
            // covered without a change here.
            if (spec.kind != app::RunKind::main_thread) continue;
            const std::string name(spec.name);
            auto it = args.find(name);
            d.dispatch(name, it == args.end() ? json::object() : it->second, m.app,
                       [&, name](app::Reply r) { replies[name] = r; });
        }
    });
    // A generous bound that only a blocked call can reach; the move is released either way.
    const bool finished = calls.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Released before the assertion. On an early return the future from std::async would wait for
    // its thread in its destructor, and that thread might be waiting for the move.
    release.set_value();
    ASSERT_TRUE(finished) << "a main-thread command waited for the move";
    // Commands that would change stored data are answered at once with the protection sentence,
    // while those that only show something still succeed.
    EXPECT_EQ(json::parse(replies.at("save_preferences").json), app::sentence::protection);
    EXPECT_EQ(json::parse(replies.at("set_download_limit").json), app::sentence::protection);
    EXPECT_TRUE(replies.at("snapshot").ok);
    EXPECT_TRUE(replies.at("open_storage_folder").ok);

    // The refused commands must not have disturbed the move, which now finishes and asks for its
    // one restart.
    auto done = move_reply.get_future().get();
    EXPECT_TRUE(done.ok) << done.json;
    EXPECT_EQ(m.app->restarts.load(), 1);
}
