// Core and what hangs on it: the data-folder lock, the snapshot, notice lines, the close guard,
// the change guards, the install command body, licence documents and the prefetch slot.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <future>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/backup_scheduler.hpp"
#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/events.hpp"
#include "app/guards.hpp"
#include "app/install.hpp"
#include "app/licenses.hpp"
#include "app/snapshot.hpp"
#include "app/prefetch.hpp"
#include "platform/hashing.hpp"
#include "platform/sqlite.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

// Keeps events and window operations in the order they were asked for and performs none of them.
// Setting window to false plays an app without a main window. It takes no lock; Waiting adds one
// where events come from another thread.
struct RecordingApp : app::AppHandle {
    bool window = true;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<app::WindowOp> ops;
    void emit(std::string_view event, std::string payload) override { events.emplace_back(event, payload); }
    bool has_main_window() override { return window; }
    bool window_op(app::WindowOp op) override {
        ops.push_back(op);
        return true;
    }
};

// Owns a core on a fresh data folder. The opener captures this fixture and writes to opened, so
// the core has to end before that member goes; the destructor waits for this before any member is
// destroyed.
struct Fixture {
    vt::TempDir dir;
    std::vector<std::filesystem::path> opened;
    std::shared_ptr<app::Core> core;

    Fixture() {
        app::CoreOptions options;
        options.opener = [this](const std::filesystem::path& p) -> Status {
            opened.push_back(p);
            return {};
        };
        auto created = app::Core::create(dir / "root", options);
        EXPECT_TRUE(created) << created.error().message;
        core = *created;
    }
    ~Fixture() { vt::release_and_wait(core); }

    // With make_folder false only the row is stored, which gives the install test an instance
    // whose game folder does not exist.
    instances::Instance add_instance(const std::string& id, bool make_folder = true) {
        instances::Instance instance;
        instance.id = id;
        instance.version = "1.21.1";
        instance.name = "Test " + id;
        EXPECT_TRUE(instances::upsert_instance(core->storage, instance));
        if (make_folder) std::filesystem::create_directories(core->data_root() / "instances" / id / "minecraft");
        return instance;
    }

    // Each call builds its own dispatcher, registers the commands and blocks until the reply is
    // there, so tests can treat commands as plain functions.
    app::Reply call(const std::string& name, json args) {
        app::Dispatcher d;
        app::register_commands(d);
        d.set_core(core);
        // Shared with the callback because get() may return while the replying thread is still
        // inside set_value(); a promise on this stack could be destroyed under it.
        auto promise = std::make_shared<std::promise<app::Reply>>();
        auto answer = promise->get_future();
        EXPECT_TRUE(d.dispatch(name, std::move(args), nullptr, [promise](app::Reply r) { promise->set_value(r); }));
        return answer.get();
    }
};

constexpr const char* kIdA = "11111111-1111-4111-8111-111111111111";
constexpr const char* kIdB = "22222222-2222-4222-8222-222222222222";

}  // namespace

TEST(Core, OneProcessPerDataRootAndTheLockIsNotInherited) {
    vt::TempDir dir;
    // Kept in a variable on purpose: the data folder stays locked for as long as this core lives.
    auto first = app::Core::create(dir / "root");
    ASSERT_TRUE(first) << first.error().message;
    auto second = app::Core::create(dir / "root");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "같은 데이터 폴더를 사용하는 Varuno가 이미 실행 중입니다.");
    // A program started by the launcher does not hold the lock file open.
    auto listing = vt::run_program({"/bin/ls", "-l", "/proc/self/fd"}, {{"PATH", "/usr/bin:/bin"}});
    // The child lists its own descriptors, each shown with the path it leads to. An inherited lock
    // file would appear by name.
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out.find("launcher.lock"), std::string::npos) << listing.out;
    // Ending the first core frees the folder within the same process, so the third attempt
    // succeeds.
    first->reset();
    auto third = app::Core::create(dir / "root");
    EXPECT_TRUE(third) << (third ? "" : third.error().message);
}

TEST(Core, FreshRootSnapshotHasEveryMemberInOrder) {
    Fixture f;
    auto reply = f.call("snapshot", {{"core", 1}});
    ASSERT_TRUE(reply.ok) << reply.json;
    auto snapshot = json::parse(reply.json);
    std::vector<std::string> keys;
    // The plain json type sorts its keys; ordered_json keeps them as written, which the comparison
    // of member order needs. Values are checked on the sorted copy, where order does not matter.
    auto ordered = nlohmann::ordered_json::parse(reply.json);
    for (auto& [key, value] : ordered.items()) keys.push_back(key);
    const std::vector<std::string> expected = {
        "playtime", "official_game_dir", "game_directories", "active_account_id", "instances",
        "favorite_instance_ids", "accounts", "deferred_updates", "download_limit_mib", "prefetch_slot",
        "download_queue", "jobs", "job_history_notice", "process_recovery_notice", "running", "data_dir",
        "authentication_ready", "preferences", "servers", "server_states"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(snapshot["playtime"], json::parse(R"({"instances":[],"interrupted":0,"recent":[],"session_count":0,"total_seconds":0})"));
    for (const char* list : {"instances", "favorite_instance_ids", "accounts", "deferred_updates", "download_queue",
                             "jobs", "running", "servers"})
        EXPECT_EQ(snapshot[list], json::array()) << list;
    // Empty maps must be written as {} and not as [] or null, unlike the empty lists checked
    // above.
    EXPECT_EQ(snapshot["game_directories"], json::object());
    EXPECT_EQ(snapshot["server_states"], json::object());
    EXPECT_EQ(snapshot["active_account_id"], "");
    EXPECT_TRUE(snapshot["prefetch_slot"].is_null());
    EXPECT_TRUE(snapshot["job_history_notice"].is_null());
    EXPECT_TRUE(snapshot["process_recovery_notice"].is_null());
    EXPECT_EQ(snapshot["download_limit_mib"], 0);
    // No client id is built in, so sign-in is not offered.
    EXPECT_EQ(snapshot["authentication_ready"], false);
    EXPECT_EQ(snapshot["data_dir"], f.core->data_root().string());
    EXPECT_EQ(snapshot["preferences"]["close_to_tray"], false);
}

TEST(Core, SnapshotListsInstancesAndLeavesOutUnresolvableDirectories) {
    Fixture f;
    f.add_instance(kIdA);
    instances::Instance broken;
    broken.id = kIdB;
    broken.version = "1.20.1";
    broken.environment.mode = "shared";
    // No instance with this id is stored, so the shared folder leads nowhere. The row itself is
    // valid and must still be listed: two instances, but one directory.
    broken.environment.source_instance_id = "33333333-3333-4333-8333-333333333333";
    broken.environment.acknowledged = true;
    ASSERT_TRUE(instances::upsert_instance(f.core->storage, broken));
    // Two runs of the same instance must give one entry in the snapshot's running list, not two.
    f.core->running_games.value["run-1"] = kIdA;
    f.core->running_games.value["run-2"] = kIdA;
    auto snapshot = app::load_app_snapshot(*f.core);
    ASSERT_TRUE(snapshot) << snapshot.error().message;
    EXPECT_EQ(snapshot->instances.size(), 2u);
    EXPECT_EQ(snapshot->game_directories.size(), 1u);
    EXPECT_TRUE(snapshot->game_directories.contains(kIdA));
    EXPECT_EQ(snapshot->running, std::vector<std::string>{kIdA});
}

// Directories resolved from the one list agree with the storage rule for every kind of
// environment, the broken ones included.
TEST(Core, SnapshotDirectoriesAgreeWithTheStorageRule) {
    namespace fs = std::filesystem;
    Fixture f;
    // Pads the number to twelve digits, so id(7) ends in 000000000007 and the rest of the id stays
    // the same.
    auto id = [](int n) { return fmt::format("00000000-0000-4000-8000-{:012}", n); };
    // Without a mode the record keeps its default environment. The source is given as a number and
    // turned into an id, so it may name an instance that is stored later or not at all.
    auto put = [&](int n, std::optional<std::string> mode, std::optional<int> source) {
        instances::Instance instance;
        instance.id = id(n);
        instance.version = "1.21.1";
        if (mode) {
            instance.environment.mode = *mode;
            instance.environment.acknowledged = true;
            if (source) instance.environment.source_instance_id = id(*source);
        }
        ASSERT_TRUE(instances::upsert_instance(f.core->storage, instance));
    };
    put(1, std::nullopt, std::nullopt);  // isolated
    put(2, "shared", 1);                 // shared with an isolated source
    put(3, "shared", 2);                 // through a chain
    put(4, "shared", 99);                // source missing
    put(5, "shared", 6);                 // a cycle
    put(6, "shared", 5);
    put(7, "integrated", std::nullopt);
    put(8, "shared", 7);                 // shared with the official folder
    put(9, "unknown", std::nullopt);
    put(10, "shared", 9);                // through an unsupported mode
    put(11, "shared", std::nullopt);     // no source named
    // Isolated ones whose folders exist, and ones with a link on the way to their game folder.
    const fs::path folders = f.core->data_root() / "instances";
    // These four differ only on disk: 12 has a real folder, 13 gets a link as its game folder, 14
    // is itself a link, and 15 has nothing at all.
    for (int n = 12; n <= 15; ++n) put(n, std::nullopt, std::nullopt);
    fs::create_directories(folders / id(12) / "minecraft");
    fs::create_directories(folders / id(13));
    fs::create_directories(f.core->data_root() / "elsewhere" / "minecraft");
    fs::create_directory_symlink(f.core->data_root() / "elsewhere", folders / id(14));
    fs::create_directory_symlink(f.core->data_root() / "elsewhere" / "minecraft",
                                 folders / id(13) / "minecraft");
    put(16, "shared", 14);               // shared with one behind a link
    // A chain one longer than the rule allows, and one exactly as long.
    put(100, std::nullopt, std::nullopt);
    // Instance 100+k lies k steps from the isolated 100. With limit L, k = L-1 still resolves and
    // k = L does not; both ends are checked below.
    for (int n = 101; n <= 100 + static_cast<int>(instances::kEnvironmentChainLimit); ++n) put(n, "shared", n - 1);

    auto listed = instances::list_instances(f.core->storage).value();
    std::map<std::string, std::string> expected;
    // Asks the storage rule once for each instance and keeps the successes, so an instance that
    // cannot be resolved is simply absent from the map.
    for (const auto& instance : listed)
        if (auto dir = instances::instance_game_dir(f.core->storage, instance.id))
            expected[instance.id] = dir->string();
    EXPECT_EQ(app::game_directories(f.core->storage, listed), expected);
    // Equal maps would also come out if both ways shared a mistake, so the notable cases are
    // pinned one by one from here on.
    EXPECT_TRUE(expected.contains(id(3)));
    EXPECT_TRUE(expected.contains(id(8)));
    EXPECT_TRUE(expected.contains(id(100 + instances::kEnvironmentChainLimit - 1)));
    EXPECT_FALSE(expected.contains(id(100 + instances::kEnvironmentChainLimit)));
    EXPECT_FALSE(expected.contains(id(5)));
    EXPECT_FALSE(expected.contains(id(10)));
    EXPECT_TRUE(expected.contains(id(12)));
    // A folder that does not exist yet is no obstacle: 15 resolves although nothing was created
    // for it.
    EXPECT_TRUE(expected.contains(id(15)));
    // A link at the game folder, a link at the instance folder, and sharing with an instance
    // behind a link all leave the instance without a directory.
    for (int n : {13, 14, 16}) EXPECT_FALSE(expected.contains(id(n))) << n;
}

// The snapshot keeps folders it found sound and records it parsed; after every change on a
// folder's way, and every change of a row, it answers as a first look would.
TEST(Core, SnapshotAnswersAsAFirstLookAfterEveryChange) {
    namespace fs = std::filesystem;
    Fixture f;
    const fs::path folders = f.core->data_root() / "instances";
    const fs::path elsewhere = f.core->data_root() / "elsewhere";
    fs::create_directories(elsewhere / "minecraft");
    for (const char* id : {kIdA, kIdB}) f.add_instance(id);
    // Asks the store and the folder rule directly, past anything the snapshot keeps between calls.
    const auto fresh = [&] {
        auto listed = instances::list_instances(f.core->storage).value();
        return std::pair(app::game_directories(f.core->storage, listed), listed);
    };
    // An ASSERT inside this lambda leaves only the lambda, so a failed step is reported under its
    // name and the later steps still run.
    const auto agrees = [&](const std::string& step) {
        auto snapshot = app::load_app_snapshot(*f.core);
        ASSERT_TRUE(snapshot) << step << ": " << snapshot.error().message;
        const auto [dirs, listed] = fresh();
        EXPECT_EQ(snapshot->game_directories, dirs) << step;
        EXPECT_EQ(snapshot->instances, listed) << step;
    };
    agrees("first look");
    // Nothing has changed since the first look, so this covers an answer given from what that look
    // kept.
    agrees("kept");
    // The changes below run in order, and each starts from what the one before left. The second
    // undoes the first and the fourth undoes the third, while the link made by the fifth is still
    // there when the whole instances folder is moved away.
    const auto a = folders / kIdA;
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"game folder swapped for a link", [&] { fs::remove_all(a / "minecraft"); fs::create_directory_symlink(elsewhere / "minecraft", a / "minecraft"); }},
        {"link swapped back for a folder", [&] { fs::remove(a / "minecraft"); fs::create_directory(a / "minecraft"); }},
        {"instance folder renamed away for a link", [&] { fs::rename(a, f.core->data_root() / "aside"); fs::create_directory_symlink(elsewhere, a); }},
        {"folder back in its place", [&] { fs::remove(a); fs::rename(f.core->data_root() / "aside", a); }},
        {"game folder renamed over by a link", [&] { fs::create_directory_symlink(elsewhere / "minecraft", a / "link"); fs::remove_all(a / "minecraft"); fs::rename(a / "link", a / "minecraft"); }},
        {"whole instances folder swapped", [&] {
             // Every path keeps its name but now leads to another directory: kIdB to a real
             // folder, kIdA to a link. Comparing paths alone would not notice the swap.
             fs::rename(folders, f.core->data_root() / "old-instances");
             fs::create_directories(folders / kIdB / "minecraft");
             fs::create_directory_symlink(elsewhere, folders / kIdA);
         }},
        {"row renamed", [&] {
             auto b = instances::load_instance(f.core->storage, kIdB).value();
             b.name = "다른 이름";
             ASSERT_TRUE(instances::upsert_instance(f.core->storage, b));
         }},
        {"row removed", [&] { ASSERT_TRUE(storage::delete_instance_row(f.core->storage, kIdA)); }},
    };
    // Each change is checked twice: right after it, when kept results may be stale, and once more,
    // when the answer may come from what was just kept.
    for (const auto& [step, change] : changes) {
        change();
        agrees(step);
        agrees(step + ", kept");
    }
    // kIdA was removed by the last change, so kIdB alone is left, and its row is the one spoiled
    // next.
    EXPECT_EQ(app::load_app_snapshot(*f.core)->instances.size(), 1u);
    // A row that no longer reads fails as the plain list fails.
    ASSERT_TRUE(storage::upsert_instance_row(f.core->storage, kIdB, "{\"id\": 5}"));
    const auto listed = instances::list_instances(f.core->storage);
    const auto snapshot = app::load_app_snapshot(*f.core);
    ASSERT_FALSE(listed);
    ASSERT_FALSE(snapshot);
    // The snapshot has to fail with the store's own sentence, not with older records it may still
    // hold.
    EXPECT_EQ(snapshot.error().message, listed.error().message);
}

// The scheduler's passes run while Core lives, but it never keeps Core alive: once the last
// owner lets go, Core ends (and its data-folder lock with it).
TEST(BackupScheduler, HoldsCoreOnlyWhileAPassRuns) {
    Fixture f;
    const auto root = f.core->data_root();
    // Taken before the scheduler starts, and the only thing handed to it, so it can tell whether
    // anything else still owns the core.
    std::weak_ptr<app::Core> weak = f.core;
    app::run_backup_scheduler(std::make_shared<RecordingApp>(), weak, std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // several passes
    f.core.reset();
    // A pass that was running when the owner let go may hold the core a little longer. The wait
    // gives it 500 times 2 ms, about a second.
    for (int i = 0; i < 500 && !weak.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(weak.expired());
    // The count reaches zero before the last holder's thread has run the destructor, which
    // lets the data folder go.
    bool reopened = false;
    for (int i = 0; i < 500 && !reopened; ++i) {
        // Only the bool is kept, so a core that does open ends again with this statement.
        reopened = static_cast<bool>(app::Core::create(root));
        if (!reopened) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(reopened);
}

TEST(Events, NoticeLinesDriveTheWindow) {
    using app::WindowOp;
    // A line counts only if it matches exactly: a capital letter, a trailing space or a missing
    // colon makes it do nothing. The text is cut at the first colon alone, so a notice may contain
    // further colons. "ready:" without text still sends an empty notice and asks for attention.
    struct Case {
        std::string line;
        std::vector<std::string> notices;
        std::vector<WindowOp> ops;
    } cases[] = {
        {"ready:", {""}, {WindowOp::request_attention}},
        {"ready:게임 준비 완료", {"게임 준비 완료"}, {WindowOp::request_attention}},
        {"notice:메모리 주의: 부족", {"메모리 주의: 부족"}, {}},
        {"hide", {}, {WindowOp::hide}},
        {"minimize", {}, {WindowOp::minimize}},
        {"restore", {}, {WindowOp::show, WindowOp::unminimize, WindowOp::focus}},
        {"Hide", {}, {}},
        {"restore ", {}, {}},
        {"notice", {}, {}},
        {"ready", {}, {}},
    };
    for (const auto& c : cases) {
        RecordingApp app;
        app::handle_notice_line(app, c.line);
        std::vector<std::string> notices;
        for (const auto& [event, payload] : app.events) {
            EXPECT_EQ(event, "launcher:notice");
            notices.push_back(json::parse(payload));
        }
        EXPECT_EQ(notices, c.notices) << c.line;
        EXPECT_EQ(app.ops, c.ops) << c.line;
    }
    // Without a main window neither the notice nor the window operations may get through.
    RecordingApp gone;
    gone.window = false;
    app::handle_notice_line(gone, "notice:x");
    app::handle_notice_line(gone, "restore");
    EXPECT_TRUE(gone.events.empty());
    EXPECT_TRUE(gone.ops.empty());
}

TEST(Events, ForwardingDeliversNoticesAndJobsInOrder) {
    Fixture f;
    // Events arrive from the forwarding side while the test waits, so emit() records under the
    // mutex and then wakes the waiter.
    struct Waiting : RecordingApp {
        std::mutex m;
        std::condition_variable cv;
        void emit(std::string_view event, std::string payload) override {
            std::lock_guard lock(m);
            RecordingApp::emit(event, std::move(payload));
            cv.notify_all();
        }
    };
    auto waiting = std::make_shared<Waiting>();
    // The channel does not store lines for later listeners. This one must be missing from the list
    // at the end.
    f.core->notice_tx.send("notice:before");  // no forwarder yet: lost
    app::start_event_forwarding(f.core, waiting);
    f.core->notice_tx.send("notice:after");
    auto job = f.core->downloads->create_job(kIdA);
    ASSERT_TRUE(job);
    f.core->downloads->set_job_running(job->id, "metadata", "버전 정보 확인 중");
    // Stays locked while the events are read, so the list cannot grow during the loop. Being
    // declared last, the lock is also released before the fixture ends the core.
    std::unique_lock lock(waiting->m);
    // Two events are enough: the notice sent after forwarding began and one for the job.
    ASSERT_TRUE(waiting->cv.wait_for(lock, std::chrono::seconds(10), [&] { return waiting->events.size() >= 2; }));
    std::vector<std::string> notices;
    bool saw_job = false;
    for (const auto& [event, payload] : waiting->events) {
        if (event == "launcher:notice") notices.push_back(json::parse(payload));
        if (event == "launcher:job") saw_job = json::parse(payload)["id"] == job->id;
    }
    EXPECT_EQ(notices, std::vector<std::string>{"after"});
    EXPECT_TRUE(saw_job);
}

TEST(Events, CloseGuardRefusesWhileWorkRuns) {
    Fixture f;
    RecordingApp app;
    EXPECT_TRUE(app::on_close_requested(nullptr, app));  // Core not registered yet
    EXPECT_TRUE(app::on_close_requested(f.core.get(), app));

    // A refusal means two things at once: the window stays open, and exactly one event with the
    // refusal sentence is sent. A fresh app for each check keeps earlier events out of the count.
    auto refused = [&] {
        RecordingApp a;
        bool closes = app::on_close_requested(f.core.get(), a);
        return !closes && a.events.size() == 1 &&
               json::parse(a.events[0].second) == app::kCloseRefusal;
    };
    // Each kind of work is put up alone and taken down again before the next, so every refusal has
    // a single cause.
    f.core->running_games.value["run"] = kIdA;
    EXPECT_TRUE(refused());
    f.core->running_games.value.clear();
    // A server that is only starting already counts as work, not just one that is running.
    f.core->servers.set_server_state("srv", "starting");
    EXPECT_TRUE(refused());
    f.core->servers.set_server_state("srv", "stopped");
    f.core->protecting_data.raise();
    EXPECT_TRUE(refused());
    f.core->protecting_data.lower();
    auto job = f.core->downloads->create_job(kIdA);
    ASSERT_TRUE(job);
    // A paused job is unfinished and holds the window open as well. It stops doing so once it has
    // ended, even if it ended in failure.
    ASSERT_TRUE(f.core->downloads->control_job_body(job->id, "pause"));
    EXPECT_TRUE(refused());
    f.core->downloads->finish_job(job->id, std::unexpected(downloads::TaskError(Failure("실패"))));
    EXPECT_TRUE(app::on_close_requested(f.core.get(), app));
}

TEST(Guards, StorageIdleTestsInOrder) {
    Fixture f;
    EXPECT_TRUE(app::ensure_storage_idle(*f.core));
    // The conditions pile up and none is taken away, so each new answer shows which one is tested
    // first: recovery, then protection, then a running server.
    f.core->servers.set_server_state("srv", "running");
    EXPECT_EQ(app::ensure_storage_idle(*f.core).error().message, app::sentence::storage_busy);
    f.core->protecting_data.raise();
    EXPECT_EQ(app::ensure_storage_idle(*f.core).error().message, app::sentence::protection);
    f.core->recovering_runs = 1;
    EXPECT_EQ(app::ensure_storage_idle(*f.core).error().message, app::sentence::recovery);
}

TEST(Install, BodyGuardsThenQueuesTheJobForTheLaunchTask) {
    Fixture f;
    std::vector<std::pair<std::string, bool>> handed;
    // Only notes what it is given. Since nothing works on the job, it stays queued for the checks
    // that follow.
    f.core->services.launch_task = [&](std::shared_ptr<app::Core>, std::string id, bool launch, instances::Instance) {
        handed.emplace_back(id, launch);
    };
    f.add_instance(kIdA);
    f.add_instance(kIdB, /*make_folder=*/false);

    auto missing_folder = app::install_instance_body(f.core, kIdB, false, false, std::nullopt);
    EXPECT_EQ(missing_folder.error().message, app::sentence::no_environment_folder);
    // The third argument is launch. A preset makes sense only together with it, so this is refused
    // before the name "p" is looked up; the next call sets launch and fails on the unknown name.
    auto preset = app::install_instance_body(f.core, kIdA, false, false, std::string("p"));
    EXPECT_EQ(preset.error().message, app::sentence::preset_without_launch);
    auto unknown_preset = app::install_instance_body(f.core, kIdA, true, false, std::string("p"));
    EXPECT_EQ(unknown_preset.error().message, app::sentence::no_such_preset);
    // None of the three refusals may have reached the launch task.
    EXPECT_TRUE(handed.empty());

    auto job = app::install_instance_body(f.core, kIdA, true, false, std::nullopt);
    ASSERT_TRUE(job) << job.error().message;
    EXPECT_EQ(job->status, "queued");
    EXPECT_EQ(job->instance_id, kIdA);
    ASSERT_EQ(handed.size(), 1u);
    // The task gets the id of the very job that was returned, together with the launch flag.
    EXPECT_EQ(handed[0], std::make_pair(job->id, true));
    EXPECT_EQ(f.core->downloads->download_queue(), std::vector<std::string>{job->id});

    // A queued job keeps the instance busy; with launch and allowMultiple it is the duplicate.
    EXPECT_EQ(app::install_instance_body(f.core, kIdA, false, false, std::nullopt).error().message,
              app::sentence::busy_instance);
    EXPECT_EQ(app::install_instance_body(f.core, kIdA, true, true, std::nullopt).error().message,
              app::sentence::duplicate_job);
    // The queued job belongs to kIdA, yet repairing kIdB is refused: repair needs the whole
    // storage idle, not only its own instance.
    EXPECT_EQ(app::repair_instance_body(f.core, kIdB).error().message, app::sentence::storage_busy);

    // The same install of kIdB failed earlier on its missing folder, so the new sentence shows
    // that recovery is tested before the folder.
    f.core->recovering_runs = 1;
    EXPECT_EQ(app::install_instance_body(f.core, kIdB, false, false, std::nullopt).error().message,
              app::sentence::recovery);
}

TEST(Install, LaunchRefusedBesideARunningSharedGameUnlessAllowed) {
    Fixture f;
    f.core->services.launch_task = [](std::shared_ptr<app::Core>, std::string, bool, instances::Instance) {};
    f.add_instance(kIdA);
    // An entry in this table is all the guards look at, so no game has to run.
    f.core->running_games.value["run"] = kIdA;
    EXPECT_EQ(app::install_instance_body(f.core, kIdA, true, false, std::nullopt).error().message,
              app::sentence::shared_environment);
    // Without launch the same running game gives the plain busy sentence. Only a launch that also
    // allows several games gets past it, as the last call shows.
    EXPECT_EQ(app::install_instance_body(f.core, kIdA, false, false, std::nullopt).error().message,
              app::sentence::busy_instance);
    EXPECT_TRUE(app::install_instance_body(f.core, kIdA, true, true, std::nullopt));
}

TEST(Licenses, WrittenOnceReusedAndNeverOverwritten) {
    Fixture f;
    auto text = app::license_text("project");
    ASSERT_TRUE(text);
    // The name carries the SHA-256 of the text, so another text would get a file of its own
    // instead of replacing this one.
    auto file = f.core->data_root() / "notices" /
                ("project-" + platform::digest_hex(platform::HashKind::sha256, *text) + ".txt");
    ASSERT_TRUE(f.call("open_license_notice", {{"kind", "project"}}).ok);
    EXPECT_EQ(vt::read_file(file), *text);
    ASSERT_TRUE(f.call("open_license_notice", {{"kind", "project"}}).ok);
    EXPECT_EQ(f.opened, (std::vector<std::filesystem::path>{file, file}));

    // One byte short, the content no longer matches the digest in its name. The command must
    // refuse and leave the file as it is, neither repairing nor opening it.
    vt::write_file(file, text->substr(0, text->size() - 1));
    auto changed = f.call("open_license_notice", {{"kind", "project"}});
    EXPECT_FALSE(changed.ok);
    EXPECT_EQ(changed.json, json(app::kLicenseChanged).dump());
    EXPECT_EQ(vt::read_file(file), text->substr(0, text->size() - 1));

    for (const char* kind : {"legacy", "third-party"}) {
        EXPECT_TRUE(f.call("open_license_notice", {{"kind", kind}}).ok) << kind;
    }
    // One file each for project, legacy and third-party; opening project twice did not add
    // another.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.core->data_root() / "notices"),
                            std::filesystem::directory_iterator{}),
              3);
    // Kinds are matched exactly: a capital letter, an underscore for the hyphen and an empty name
    // are all unknown.
    for (const char* kind : {"Project", "third_party", ""}) {
        auto r = f.call("open_license_notice", {{"kind", kind}});
        EXPECT_EQ(r.json, json(app::kUnknownLicense).dump()) << kind;
    }
}

TEST(Licenses, NoticesAsAFileFailsWithTheSystemText) {
    Fixture f;
    // A plain file stands where the folder is needed, so creating a notice below it must fail in
    // the system.
    vt::write_file(f.core->data_root() / "notices", "x");
    auto r = f.call("open_license_notice", {{"kind", "legacy"}});
    EXPECT_FALSE(r.ok);
    // The system's own words alone, without a number behind them.
    EXPECT_EQ(r.json, json("Not a directory").dump());
}

TEST(Prefetch, SlotStateMachine) {
    Fixture f;
    f.add_instance(kIdA);
    f.add_instance(kIdB);
    auto call = [&](json args) { return f.call("prefetch_game", std::move(args)); };
    const std::string closed = json(std::string(app::sentence::prefetch_closed)).dump();
    const std::string other = json(std::string(app::sentence::prefetch_other_only)).dump();

    EXPECT_EQ(call({{"parent", "p"}, {"instanceId", kIdB}}).json, closed);  // no slot offered
    // A claim whose last argument is false does not offer the slot, so a request that names the
    // right parent is still told it is closed.
    auto no_offer = downloads::claim_prefetch_slot(f.core->downloads, "p", kIdA, false);
    EXPECT_EQ(call({{"parent", "p"}, {"instanceId", kIdB}}).json, closed);

    auto guard = downloads::claim_prefetch_slot(f.core->downloads, "parent-job", kIdA, true);
    EXPECT_EQ(call({{"parent", "parent-job"}, {"instanceId", kIdA}}).json, other);  // the parent's own
    EXPECT_TRUE(call({{"parent", "parent-job"}, {"instanceId", kIdB}}).ok);
    EXPECT_EQ(call({{"parent", "parent-job"}, {"instanceId", kIdB}}).json, other);  // withdraw first
    // A null instance withdraws the request. So does leaving the member out, as the next call
    // shows, and withdrawing when nothing is requested succeeds too.
    EXPECT_TRUE(call({{"parent", "parent-job"}, {"instanceId", nullptr}}).ok);
    EXPECT_TRUE(call({{"parent", "parent-job"}}).ok);
    EXPECT_TRUE(call({{"parent", "parent-job"}, {"instanceId", kIdB}}).ok);
    EXPECT_EQ(f.core->downloads->prefetch_slot()->requested, std::optional<std::string>(kIdB));

    // The parent holds the protection while it runs; the child installs download-only.
    f.core->protecting_data.raise();
    std::vector<bool> download_only;
    // Records the flag and reports success without downloading, so the test sees how the installer
    // was called.
    f.core->services.install_version_files = [&](app::Core&, const instances::Instance&, const std::string&,
                                                 const downloads::JobControlPtr&, bool only) -> downloads::TaskOutcome {
        download_only.push_back(only);
        return {};
    };
    auto parent = f.core->downloads->new_job_control();
    // The slot code supplies the instance, the child's job id and its control; the lambda adds the
    // core and the parent's control, which run_prefetch needs to follow a cancel.
    auto run = [&](const std::string& instance, const std::string& child, const downloads::JobControlPtr& control) {
        return app::run_prefetch(*f.core, instance, child, control, *parent);
    };
    ASSERT_TRUE(downloads::start_prefetch_job(*guard, *parent, false, run));
    // Read directly after the start, so the child must have run to its end by the time
    // start_prefetch_job() returned.
    EXPECT_EQ(download_only, std::vector<bool>{true});
    EXPECT_FALSE(f.core->downloads->prefetch_slot());
    std::optional<downloads::Job> child;
    for (const auto& job : f.core->downloads->list_jobs())
        if (job.instance_id == std::string("prefetch:") + kIdB) child = job;
    ASSERT_TRUE(child);
    EXPECT_EQ(child->status, "completed");
    EXPECT_EQ(child->phase, "prefetched");
    // Starting the child used up the slot, so the same parent can no longer take a request.
    EXPECT_EQ(call({{"parent", "parent-job"}, {"instanceId", kIdB}}).json, closed);

    // A guard released after a failure empties only its own slot.
    auto later = downloads::claim_prefetch_slot(f.core->downloads, "other-parent", kIdA, true);
    // This guard's slot was emptied long ago and another parent has claimed since. Releasing it
    // must leave the newer claim alone.
    guard->release();
    EXPECT_TRUE(f.core->downloads->prefetch_slot());
    later->release();
    EXPECT_FALSE(f.core->downloads->prefetch_slot());
}

TEST(Prefetch, ChildRefusesWithoutProtectionAndCancelsWithTheParent) {
    Fixture f;
    f.add_instance(kIdB);
    auto child_control = f.core->downloads->new_job_control();
    auto parent = f.core->downloads->new_job_control();
    // Nothing holds the data protection yet, and the prefetch insists on it because it runs under
    // its parent's.
    auto refused = app::run_prefetch(*f.core, kIdB, "c", child_control, *parent);
    EXPECT_EQ(refused.error().failure.message, app::sentence::prefetch_active_work);

    f.core->protecting_data.raise();
    f.core->services.install_version_files = [](app::Core&, const instances::Instance&, const std::string&,
                                                const downloads::JobControlPtr& control, bool) -> downloads::TaskOutcome {
        while (!control->cancelled.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::unexpected(downloads::TaskError(Failure("작업이 취소되었습니다.")));
    };
    parent->cancelled = true;
    auto cancelled = app::run_prefetch(*f.core, kIdB, "c", child_control, *parent);
    // The installer's own sentence is replaced by the prefetch's, so the job says why it ended.
    EXPECT_EQ(cancelled.error().failure.message, downloads::message::prefetch_cancelled);
    EXPECT_TRUE(child_control->cancelled.load());
}

TEST(Core, SnapshotOpensNoConnectionAfterTheFirstOnAThread) {
    Fixture f;
    f.add_instance(kIdA);
    ASSERT_TRUE(app::load_app_snapshot(*f.core));
    // The counter belongs to the calling thread. The first snapshot has already opened what it
    // needs, so three more must leave the number as it is.
    const auto opened = platform::connections_opened_on_this_thread();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app::load_app_snapshot(*f.core));
    EXPECT_EQ(platform::connections_opened_on_this_thread(), opened);
}

TEST(Core, ConnectionsStayWithTheThreadThatOpenedThem) {
    Fixture f;
    const auto& paths = f.core->storage;
    ASSERT_TRUE(storage::get_setting(paths, "any"));
    // The connection goes back at the end of this statement. The pointer is kept for comparison
    // only and must not be used.
    sqlite3* mine = storage::open_database(paths)->handle();
    {
        // A connection in use is never handed out again: a nested call gets one of its own.
        auto held = storage::open_database(paths);
        ASSERT_TRUE(held);
        auto nested = storage::open_database(paths);
        ASSERT_TRUE(nested);
        EXPECT_NE(nested->handle(), held->handle());
    }
    // Another thread opens its own although this thread's connection lies idle.
    sqlite3* theirs = nullptr;
    std::thread([&] { theirs = storage::open_database(paths)->handle(); }).join();
    EXPECT_NE(theirs, mine);
    // Back on the first thread the idle connection is found again: it was neither given to the
    // other thread nor replaced.
    EXPECT_EQ(storage::open_database(paths)->handle(), mine);

    // Racing: threads using connections while they are closed under them never meet the same one.
    f.add_instance(kIdA);
    std::mutex mutex;
    // Holds the connections the workers have in hand at the moment. Two workers with the same one
    // would collide here.
    std::set<sqlite3*> in_use;
    std::atomic<int> met{0};
    std::atomic<bool> stop{false};
    std::thread closer([&] {
        while (!stop.load()) storage::close_database_connections(paths);
    });
    std::atomic<std::uint64_t> opened{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int round = 0; round < 100; ++round) {
                // Stays open during the whole round, so the list_accounts() call below has to use
                // a second connection beside it.
                auto db = storage::open_database(paths);
                ASSERT_TRUE(db) << db.error().message;
                {
                    std::lock_guard lock(mutex);
                    // insert() reports false when the handle is already in the set, which means
                    // another worker is using it.
                    if (!in_use.insert(db->handle()).second) ++met;
                }
                EXPECT_TRUE(storage::list_accounts(paths));
                EXPECT_TRUE(
                    platform::query_single_text(*db, "SELECT id FROM instances WHERE id=?1", kIdA));
                // Declared after db, so the lock is released first and the connection returned
                // last. The handle thus leaves the set before anyone else can receive it; the
                // other way round, a rightful reuse would count as a clash.
                std::lock_guard lock(mutex);
                in_use.erase(db->handle());
            }
            // The counter is kept for each thread, so each worker has to add its own before it
            // ends.
            opened += platform::connections_opened_on_this_thread();
        });
    for (auto& worker : workers) worker.join();
    stop = true;
    closer.join();
    EXPECT_EQ(met.load(), 0);
    // Undisturbed, a worker would need two connections for all its rounds, one held and one
    // nested, which makes 8 for four workers. More than that shows that closing forced some to be
    // opened again.
    EXPECT_GT(opened.load(), 2u * workers.size());  // the closing came between and under the uses
}

TEST(Core, EndingCoreClosesTheConnectionsOfEveryThread) {
    auto f = std::make_unique<Fixture>();
    const auto database = f->core->data_root() / "launcher.sqlite3";
    ASSERT_TRUE(app::load_app_snapshot(*f->core));
    // Another thread's connection, the thread living on past Core's end.
    std::promise<void> ended;
    std::promise<void> used;
    // The paths are copied into the thread, because the core they come from ends while it is still
    // running.
    std::thread other([&, paths = f->core->storage] {
        EXPECT_TRUE(storage::list_accounts(paths));
        used.set_value();
        // Keeps the thread alive past the core's end. Otherwise its own exit might be what closes
        // the connection, and the check would prove nothing.
        ended.get_future().wait();
    });
    used.get_future().wait();
    // Shows that the database really is open at this point, so the empty list below means
    // something.
    EXPECT_FALSE(vt::open_files_under(database).empty());
    // Must close the other thread's connection too, although that thread is blocked and cannot
    // help.
    vt::release_and_wait(f->core);
    EXPECT_EQ(vt::open_files_under(database), std::vector<std::string>{});
    ended.set_value();
    other.join();
}
