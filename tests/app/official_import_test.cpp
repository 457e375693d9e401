// Importing an installation of the official launcher through the dispatcher: scan, plan and the
// copy job over a synthetic ".minecraft" made here, each refusal of the road, and the imported
// instance playing the stand-in game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "accounts/accounts.hpp"
#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "base/clock.hpp"
#include "downloads/job.hpp"
#include "fakes/java_stand_in.hpp"
#include "official_import/commit.hpp"
#include "official_import/official_folder.hpp"
#include "platform/hashing.hpp"
#include "storage/database.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;
using varuno::testing::read_file;
using varuno::testing::write_tree_file;
using varuno::testing::write_version;

namespace {

using varuno::testing::kProfileName;

// Every file below `folder` with its content, links and all, to prove the official folder is
// left as it was.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
    // A sorted map keyed by path lets two snapshots be compared with a plain ==, whatever order
    // the directory iterator yields.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // A regular file is recorded by its bytes, so an edit that keeps the size still shows; an
        // entry that is not a regular file gets only a marker, which is enough to notice it
        // appearing or vanishing.
        out[name] = entry.is_regular_file() ? read_file(entry.path()) : std::string("<folder>");
    }
    return out;
}

struct OfficialImport : ::testing::Test {
    // An optional, so that the folder is made in SetUpTestSuite and removed in TearDownTestSuite
    // rather than at static construction and destruction.
    static inline std::optional<varuno::testing::TempDir> stand_in;
    static inline std::string client_jar;
    static void SetUpTestSuite() {
        stand_in.emplace();
        const fs::path classes = stand_in->path() / "classes";
        fs::create_directories(classes);
        ASSERT_TRUE(varuno::testing::compile_java_stand_in("game/FakeGame.java", classes));
        ASSERT_TRUE(varuno::testing::pack_java_stand_in(classes, stand_in->path() / "client.jar"));
        // The jar is kept as bytes: the fixture writes them into each official folder, and a test
        // compares the imported jar with them.
        client_jar = read_file(stand_in->path() / "client.jar");
    }
    static void TearDownTestSuite() { stand_in.reset(); }

    // Declared before the paths built from it, and therefore destroyed after Core and the
    // dispatcher, which work inside it.
    varuno::testing::TempDir dir;
    fs::path root = dir / "root";
    fs::path official = dir / ".minecraft";
    // Read through `this` at each step, so a test can set, replace or clear it while Core runs.
    // The same holds for `space` below, where an empty value means the real volume.
    std::function<void(std::string_view, const fs::path&)> on_step;
    std::optional<storage::VolumeSpace> space;
    // Left null, Core runs on its own clock. It is handed over in start(), so setting it has no
    // effect on a Core that already runs.
    std::shared_ptr<base::FakeClock> fake_clock;
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;

    // Core is not started here, because start() uses ASSERT_TRUE, which GoogleTest does not allow
    // in a constructor; SetUp can use it.
    OfficialImport() { make_official_folder(); }
    ~OfficialImport() {
        // The dispatcher lets go of Core before the fixture's own pointer is released and waited
        // for. Tests that restart Core take the same two steps in the same order before calling
        // start().
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
    }
    void SetUp() override { start(); }

    // Also used by tests as a restart: the data root is kept, so the new Core meets the database
    // and the folders of the one before it.
    void start() {
        fs::create_directories(root);
        app::CoreOptions options;
        options.official_dir = official;
        options.on_step = [this](std::string_view step, const fs::path& subject) {
            if (on_step) on_step(step, subject);
        };
        if (fake_clock) options.clock = fake_clock;
        // The callback is asked at the time of each check, so a test can make the disk look full
        // after Core has started.
        options.volume_space = [this](const fs::path& path) {
            return space ? space : storage::volume_space(path);
        };
        auto made = app::Core::create(root, std::move(options));
        ASSERT_TRUE(made) << made.error().message;
        core = *made;
        // The commands reach Core through the dispatcher: a restart keeps them attached.
        if (!dispatcher.has_body("snapshot")) app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }

    void make_official_folder() {
        varuno::testing::write_official_installation(official, client_jar);
    }

    // Turns the callback style of the dispatcher into a blocking call. The promise is shared with
    // the callback, so it lives until the reply has been set, whichever thread sets it.
    app::Reply call(const std::string& name, json args) {
        auto answer = std::make_shared<std::promise<app::Reply>>();
        auto future = answer->get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), nullptr, [answer](app::Reply r) {
            answer->set_value(std::move(r));
        }));
        return future.get();
    }
    // An unexpected refusal is reported with the command's name and its text, and a null value is
    // returned, so nothing is parsed as a result that is not one.
    json ok(const std::string& name, json args) {
        auto reply = call(name, std::move(args));
        EXPECT_TRUE(reply.ok) << name << ": " << reply.json;
        return reply.ok ? json::parse(reply.json) : json();
    }
    // The counterpart of ok(): a refused reply carries a JSON string, which is unwrapped to the
    // bare message. A command that unexpectedly succeeds yields an empty string, so the caller's
    // comparison fails as well.
    std::string refusal(const std::string& name, json args) {
        auto reply = call(name, std::move(args));
        EXPECT_FALSE(reply.ok) << name << ": " << reply.json;
        return reply.ok ? std::string() : json::parse(reply.json).get<std::string>();
    }

    json scan() { return ok("scan_official_installations", {{"choose", false}}); }
    // Later commands take a candidate by the id the scan gave it, so the name is looked up in that
    // same scan. A missing name fails the test and yields an empty id.
    static std::string candidate(const json& scan, const std::string& name) {
        for (const json& entry : scan["entries"])
            if (entry["name"] == name) return entry["id"];
        ADD_FAILURE() << "no candidate " << name;
        return {};
    }
    // Scans anew on each call, so the arguments pair a scan id with a candidate of that scan. The
    // spaces around the name are deliberate: the plan is expected to come back with them trimmed.
    json plan_args(bool settings = true, bool worlds = true) {
        const json found = scan();
        return {{"scanId", found["id"]},
                {"candidate", candidate(found, kProfileName)},
                {"options",
                 {{"name", "  가져온 패브릭  "}, {"settings", settings}, {"worlds", worlds}}}};
    }
    json plan(bool settings = true, bool worlds = true) {
        return ok("plan_official_import", plan_args(settings, worlds));
    }
    // Gives both consents and returns the job's id at once; the copying goes on in the job, so
    // callers pass the id to ended().
    std::string import(const json& plan) {
        return ok("import_official_installation",
                  {{"id", plan["id"]}, {"confirmed", true}, {"gameClosed", true}});
    }
    // Polls for at most 6000 times 10 ms, about a minute. A job in the phase of a running game
    // does not count as ended even when its status is no longer active, so a play is followed
    // until the game exits. After a timeout the last state seen is returned and the caller's check
    // of the status fails.
    downloads::Job ended(const std::string& job_id) {
        std::optional<downloads::Job> job;
        for (int i = 0; i < 6000; ++i) {
            job = core->downloads->find_job(job_id);
            if (job && !downloads::is_active_status(job->status) &&
                job->phase != downloads::phase::game_running)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(job);
        return job.value_or(downloads::Job{});
    }
    std::int64_t rows(const char* table, const std::string& id) {
        auto db = storage::open_database(core->storage).value();
        // A table name cannot be a bound parameter, so it is joined into the text; the id is
        // bound. count(*) yields a row even for an empty table, so step() has to report one.
        auto stmt =
            db.prepare(std::string("SELECT count(*) FROM ") + table + " WHERE id=?1").value();
        EXPECT_TRUE(stmt.bind_text(1, id));
        EXPECT_TRUE(stmt.step().value_or(false));
        return stmt.column_int64(0);
    }
    // Nothing of the plan's import is in the data root, and no staging folder is left.
    void expect_no_half_instance(const json& plan) {
        const std::string id = plan["id"];
        const std::string instance = plan["instance"]["id"];
        EXPECT_FALSE(fs::exists(root / "versions" / id));
        EXPECT_FALSE(fs::exists(root / "libraries/imported" / id));
        EXPECT_FALSE(fs::exists(root / "instances" / instance));
        // The test does not know the name of a staging folder, so leftovers are found by their
        // prefix. Other content of the downloads folder is allowed.
        for (const auto& entry : fs::directory_iterator(root / "downloads"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("official-import-"))
                << entry.path();
        EXPECT_EQ(rows("custom_versions", id), 0);
        EXPECT_EQ(rows("instances", instance), 0);
    }
    // Imports `plan` and expects its job to end with `status` and `message`, leaving nothing.
    void expect_job_refused(const json& plan, std::string_view status, std::string_view message) {
        const downloads::Job job = ended(import(plan));
        EXPECT_EQ(job.status, status);
        EXPECT_EQ(job.message, message);
        expect_no_half_instance(plan);
    }
};

TEST_F(OfficialImport, ScanPlanAndJobMakeAnIndependentInstanceThatPlays) {
    // Taken before the scan, so the comparison after the import covers the scan, the plan and the
    // copying together.
    const auto before = tree_of(official);
    const json found = scan();
    // The scan answers with the resolved path, so the expectation is resolved too; a temporary
    // folder may itself lie behind a link.
    EXPECT_EQ(found["path"], fs::canonical(official).string());
    ASSERT_EQ(found["entries"].size(), 2u);
    EXPECT_EQ(found["entries"][0]["name"], "기본");
    EXPECT_EQ(found["entries"][0]["version"], "1.20");
    EXPECT_EQ(found["entries"][1]["kind"], "설치 구성");
    EXPECT_TRUE(found["entries"][1]["issue"].is_null());

    const json reviewed = plan();
    const std::string id = reviewed["id"];
    const json& instance = reviewed["instance"];
    // The id given at the review is the one that names the version folder, the library folder and
    // the database row afterwards, which is why the checks below can be written from the plan
    // alone.
    EXPECT_TRUE(id.starts_with("custom-"));
    EXPECT_EQ(instance["name"], "가져온 패브릭");
    EXPECT_EQ(instance["version"], "1.20");
    EXPECT_EQ(instance["loader"], "fabric");
    EXPECT_EQ(instance["loader_version"], "0.15.7");
    EXPECT_EQ(instance["imported_version"], id);
    EXPECT_EQ(instance["memory_mb"], 3072);
    EXPECT_EQ(instance["jvm_args"], json::array({"-XX:+UseG1GC"}));
    EXPECT_EQ(instance["display"]["width"], 1600);
    EXPECT_EQ(reviewed["source"], std::string(kProfileName) + " \u00b7 fabric-1.20");
    EXPECT_EQ(reviewed["files"], 7);  // jar, two libraries, mod, config, options, level.dat
    EXPECT_EQ(reviewed["warnings"].size(), 2u);
    EXPECT_TRUE(reviewed["worlds"].get<bool>());

    const downloads::Job job = ended(import(reviewed));
    ASSERT_EQ(job.status, "completed") << job.message;
    EXPECT_EQ(job.message, "기존 Minecraft 가져오기 완료");
    // A finished job has counted exactly the bytes the review announced.
    EXPECT_EQ(job.completed, reviewed["bytes"].get<std::uint64_t>());
    // The job carries the instance's id behind a prefix, which is also how a later test finds the
    // job of a given import in the list.
    EXPECT_EQ(job.instance_id, "official-import:" + instance["id"].get<std::string>());

    const fs::path game = root / "instances" / instance["id"].get<std::string>() / "minecraft";
    EXPECT_EQ(read_file(root / "versions" / id / (id + ".jar")), client_jar);
    // Libraries land in a folder of their own for each import, not among the shared ones, so one
    // import can be removed without touching another.
    EXPECT_TRUE(fs::exists(root / "libraries/imported" / id /
                           "net/fabricmc/fabric-loader/0.15.7/fabric-loader-0.15.7.jar"));
    EXPECT_EQ(read_file(game / "mods/sodium.jar"), "sodium-mod");
    EXPECT_EQ(read_file(game / "saves/World/level.dat"), "level");
    // The lock file belongs to the running game and not to the world's data, so the copy has to
    // come without it.
    EXPECT_FALSE(fs::exists(game / "saves/World/session.lock"));
    EXPECT_EQ(rows("custom_versions", id), 1);
    EXPECT_EQ(rows("instances", instance["id"]), 1);
    EXPECT_EQ(tree_of(official), before);
    // The plan is used up.
    EXPECT_EQ(refusal("import_official_installation",
                      {{"id", id}, {"confirmed", true}, {"gameClosed", true}}),
              "가져올 내용을 다시 검토해 주세요.");

    // The imported instance plays the stand-in game with only its copied files and the index.
    write_tree_file(root / "assets/indexes/1.20.json", varuno::testing::kStandInIndex);
    // A launch needs an active account; an offline one keeps the play free of any sign-in.
    auto account = accounts::make_offline_account("Steve", true);
    ASSERT_TRUE(account);
    ASSERT_TRUE(storage::upsert_account(core->storage, *account));
    ASSERT_TRUE(storage::put_setting(core->storage, "active_account_id", account->id));
    const json played = ok("install_instance", {{"id", instance["id"]}, {"launch", true}});
    const downloads::Job run = ended(played["id"]);
    EXPECT_EQ(run.status, "completed") << run.message;
    EXPECT_EQ(run.message, "게임을 정상 종료했습니다. (종료 코드 0)");
    const std::string record = read_file(game / "fakegame-record.txt");
    // The JVM option taken over from the official profile has to reach the real command line, not
    // just the stored instance.
    EXPECT_NE(record.find("jvm\t-XX:+UseG1GC\n"), std::string::npos) << record;
    EXPECT_NE(read_file(game / "fakegame-classpath.txt").find("libraries/imported/" + id),
              std::string::npos);
}

TEST_F(OfficialImport, NoOfficialFolderAtTheUsualPlaceIsSaidInWordsThatOfferAnother) {
    // Core is already running with this path, so the folder is looked for at the scan and not at
    // the start.
    fs::remove_all(official);
    EXPECT_EQ(refusal("scan_official_installations", {{"choose", false}}),
              "기본 위치에서 공식 런처 폴더를 찾지 못했습니다. ‘다른 Minecraft 폴더’로 가져올 폴더를 선택해 주세요. 찾아본 위치: " +
                  official.string());
}

TEST_F(OfficialImport, PreflightRefusesWithoutConsentOrAClosedGameAndNeverWaitsForTheChangeLock) {
    const json reviewed = plan();
    const json id = reviewed["id"];
    EXPECT_EQ(refusal("import_official_installation",
                      {{"id", id}, {"confirmed", false}, {"gameClosed", true}}),
              "가져올 내용과 실행 코드의 출처를 확인해 주세요.");
    EXPECT_EQ(refusal("import_official_installation",
                      {{"id", id}, {"confirmed", true}, {"gameClosed", false}}),
              "월드를 복사하기 전에 원래 게임을 종료해 주세요.");
    // An id that was never planned gets the same answer as a plan that has been used up.
    EXPECT_EQ(refusal("import_official_installation",
                      {{"id", "custom-none"}, {"confirmed", true}, {"gameClosed", true}}),
              "가져올 내용을 다시 검토해 주세요.");

    // A backup or a data move holds the change lock for minutes: the window is answered at once.
    std::promise<void> held, release;
    std::thread holder([&] {
        std::lock_guard lock(core->guard_lock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // The lock is released only after this reply, so an import that waited for it would hang the
    // test here instead of failing quietly.
    EXPECT_EQ(refusal("import_official_installation",
                      {{"id", id}, {"confirmed", true}, {"gameClosed", true}}),
              "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.");
    release.set_value();
    holder.join();

    // Without worlds the game need not be closed.
    const json settings_only = plan(true, false);
    const downloads::Job job =
        ended(ok("import_official_installation",
                 {{"id", settings_only["id"]}, {"confirmed", true}, {"gameClosed", false}}));
    EXPECT_EQ(job.status, "completed") << job.message;
}

TEST_F(OfficialImport, ASecondImportWhileTheFirstCopiesIsRefusedAndACancelLeavesNothing) {
    const json reviewed = plan();
    // The arguments are gathered now because plan_args() scans, and a scan is refused once the
    // copy is under way.
    const json second_plan = plan_args();
    std::promise<void> reached, go_on;
    auto reached_once = std::make_shared<std::once_flag>();
    on_step = [&](std::string_view step, const fs::path&) {
        if (step != official_import::kCopyStep) return;
        // The copy step can be reported more than once, while a promise may be set only once: a
        // second set_value would throw. The first report stops the copying thread until the test
        // lets it go on.
        std::call_once(*reached_once, [&] {
            reached.set_value();
            go_on.get_future().wait();
        });
    };
    const std::string job_id = import(reviewed);
    reached.get_future().wait();
    EXPECT_EQ(refusal("import_official_installation",
                      {{"id", reviewed["id"]}, {"confirmed", true}, {"gameClosed", true}}),
              "다른 파일 작업이 끝난 뒤 다시 시도해 주세요.");
    EXPECT_EQ(refusal("scan_official_installations", {{"choose", false}}),
              "다른 파일 작업이 끝난 뒤 검색해 주세요.");
    EXPECT_EQ(refusal("plan_official_import", second_plan),
              "다른 파일 작업이 끝난 뒤 검토해 주세요.");
    // The cancel is placed while the copy stands still, so the job is certain to meet it before it
    // can finish.
    ASSERT_TRUE(core->downloads->control_job_body(job_id, "cancel"));
    go_on.set_value();
    const downloads::Job job = ended(job_id);
    EXPECT_EQ(job.status, "cancelled");
    EXPECT_EQ(job.message, "작업이 취소되었습니다.");
    expect_no_half_instance(reviewed);
    // The plan stays for another try.
    on_step = nullptr;
    // A cancelled import does not use up its plan, unlike a completed one, so the same id goes
    // through now.
    EXPECT_EQ(ended(import(reviewed)).status, "completed");
}

TEST_F(OfficialImport, ChangesAfterTheReviewAreRefusedBeforeAnythingIsPublished) {
    const fs::path profiles = official / "launcher_profiles.json";
    const std::string original = read_file(profiles);
    {
        const json reviewed = plan();
        // A trailing space leaves the JSON's meaning unchanged, so the refusal shows that the file
        // is compared as written and not by its parsed values.
        write_tree_file(profiles, original + " ");
        expect_job_refused(reviewed, "failed",
                           "검토 후 설치 구성이 바뀌었습니다. 다시 검색해 주세요.");
        write_tree_file(profiles, original);
    }
    {
        const json reviewed = plan();
        // Here the profile changes from inside the job, when it reaches options.txt, so the check
        // before the copy has passed and it is the one made during the import that must notice.
        on_step = [&](std::string_view, const fs::path& source) {
            if (source.filename() == "options.txt") write_tree_file(profiles, original + "\n");
        };
        expect_job_refused(reviewed, "failed",
                           "복사 중 설치 구성이 바뀌었습니다. 다시 검토해 주세요.");
        on_step = nullptr;
        write_tree_file(profiles, original);
    }
    {
        const json reviewed = plan();
        // Both texts are 10 bytes long, so a comparison of sizes would pass; the content itself
        // has to be compared.
        write_tree_file(official / "mods/sodium.jar", "SODIUM-MOD");  // same size, other bytes
        expect_job_refused(reviewed, "failed",
                           "검토 후 원본 파일이 바뀌었습니다. 다시 검토해 주세요.");
    }
    {
        // This plan is made after the change above and so expects the 10 bytes now on disk; the 6
        // bytes written next differ in size, which gives another message than a change of content.
        const json reviewed = plan();
        write_tree_file(official / "mods/sodium.jar", "sodium");
        expect_job_refused(reviewed, "failed",
                           "검토 후 원본 크기가 바뀌었습니다. 다시 검토해 주세요.");
    }
    {
        const json reviewed = plan();
        // The file grows from 6 to 15 bytes when the job has already reached it, so the size check
        // that comes before the copy cannot catch it.
        on_step = [&](std::string_view, const fs::path& source) {
            if (source.filename() == "sodium.jar") write_tree_file(source, "sodium and more");
        };
        expect_job_refused(reviewed, "failed", "복사 중 원본 크기가 바뀌었습니다.");
    }
}

TEST_F(OfficialImport, AnExistingTargetOrADatabaseFailureRemovesWhatWasMoved) {
    {
        const json reviewed = plan();
        const std::string id = reviewed["id"];
        // An empty folder is enough to count as an existing target; the import must neither merge
        // into it nor replace it.
        fs::create_directories(root / "versions" / id);
        const downloads::Job job = ended(import(reviewed));
        EXPECT_EQ(job.message, "가져오기 대상이 이미 존재합니다. 다시 검토해 주세요.");
        // fs::remove deletes a folder only when it is empty and throws otherwise, so this line
        // also proves that nothing was put into it.
        fs::remove(root / "versions" / id);
        expect_no_half_instance(reviewed);
    }
    {
        // The version folder is moved first and removed again when the library folder exists.
        const json reviewed = plan();
        const std::string id = reviewed["id"];
        fs::create_directories(root / "libraries/imported" / id);
        const downloads::Job job = ended(import(reviewed));
        EXPECT_EQ(job.message, "가져오기 대상이 이미 존재합니다. 다시 검토해 주세요.");
        EXPECT_FALSE(fs::exists(root / "versions" / id));
        fs::remove(root / "libraries/imported" / id);
        expect_no_half_instance(reviewed);
    }
    {
        const json reviewed = plan();
        const std::string instance = reviewed["instance"]["id"];
        auto db = storage::open_database(core->storage).value();
        // A row with the id the import is about to use makes its insert break the table's
        // uniqueness, a failure of the database and not of the files.
        auto stmt = db.prepare("INSERT INTO instances VALUES(?1,'{}')").value();
        ASSERT_TRUE(stmt.bind_text(1, instance));
        ASSERT_TRUE(stmt.run());
        const downloads::Job job = ended(import(reviewed));
        EXPECT_EQ(job.status, "failed");
        EXPECT_NE(job.message.find("UNIQUE"), std::string::npos) << job.message;
        // The planted row has to go first, since expect_no_half_instance counts rows with this
        // very id.
        ASSERT_TRUE(db.execute(("DELETE FROM instances WHERE id='" + instance + "'").c_str()));
        expect_no_half_instance(reviewed);
    }
}

TEST_F(OfficialImport, ALiveWorldIsNotCopied) {
    // Planned while the world is still free, so the refusal below comes from the job and not from
    // the review.
    const json reviewed = plan();
    const fs::path lock = official / "saves/World/session.lock";
    const fs::path hold = dir / "hold";
    write_tree_file(hold, "");
    const pid_t game = ::fork();
    if (game == 0) {
        ::chdir(dir.path().c_str());
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        // The child runs the game from the packed jar and gets the lock file and the hold file as
        // system properties.
        const std::string classpath = (stand_in->path() / "client.jar").string();
        const std::string world = "-Dfakegame.world=" + lock.string();
        const std::string wait = "-Dfakegame.wait=" + hold.string();
        ::execlp("java", "java", world.c_str(), wait.c_str(), "-cp", classpath.c_str(), "FakeGame",
                 nullptr);
        ::_exit(127);
    }
    // The game creates this marker once it has the world's lock. A JVM takes a while to start, so
    // the wait allows 3000 times 10 ms, about 30 seconds.
    const fs::path held = lock.string() + ".held";
    for (int i = 0; i < 3000 && !fs::exists(held); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(held));
    // The marker lies inside the world being imported, so it is taken away to leave the folder as
    // it was reviewed.
    fs::remove(held);
    expect_job_refused(reviewed, "failed",
                       "월드가 사용 중입니다. 원래 게임을 정상 종료한 뒤 다시 가져와 주세요.");

    fs::remove(hold);
    int status = 0;
    // The lock goes away with the process, so the exit is waited for before the same plan is tried
    // again.
    ASSERT_EQ(::waitpid(game, &status, 0), game);
    EXPECT_EQ(ended(import(reviewed)).status, "completed");
}

TEST_F(OfficialImport, TheReviewExpiresAndTheSpaceMustExceedTheReserve) {
    // Core takes its clock when it is created, so the one SetUp started is released and a new one
    // is made with the fake clock.
    dispatcher.set_core(nullptr);
    varuno::testing::release_and_wait(core);
    fake_clock = std::make_shared<base::FakeClock>();
    start();
    const json reviewed = plan();
    const json old_scan = plan_args();
    // At an age of exactly 1800 seconds both are already too old: the plan is refused by the job,
    // the scan by the planning.
    fake_clock->advance(std::chrono::seconds(1800));
    expect_job_refused(reviewed, "failed", "검토 시간이 지났습니다. 다시 검토해 주세요.");
    EXPECT_EQ(refusal("plan_official_import", old_scan),
              "검색 시간이 지났습니다. 다시 검색해 주세요.");

    fake_clock->advance(std::chrono::seconds(1));
    const json sized = plan(false, false);
    // The free space equals the plan's bytes plus 256 MiB exactly. Equality is refused, so the
    // space has to be larger than need and reserve together.
    space = storage::VolumeSpace{1ull << 40,
                                 sized["bytes"].get<std::uint64_t>() + 256ull * 1024 * 1024};
    EXPECT_EQ(refusal("plan_official_import", plan_args(false, false)),
              "가져오기에 필요한 저장 공간이 부족합니다.");
    // This plan was accepted while there was room, so the job measures the space again instead of
    // relying on the review.
    expect_job_refused(sized, "failed", "가져오기에 필요한 저장 공간이 부족합니다.");
}

TEST_F(OfficialImport, AFileGoneSinceTheScanIsToldByItsName) {
    // The scan succeeds with the file present; the plan reads it again and must name the file that
    // is gone.
    const json args = plan_args();
    fs::remove(official / "launcher_profiles.json");
    EXPECT_EQ(refusal("plan_official_import", args),
              "'launcher_profiles.json' 파일을 읽지 못했습니다: No such file or directory");
}

TEST_F(OfficialImport, TheNextStartTakesBackWhatAKilledImportLeft) {
    const json reviewed = plan();
    const std::string id = reviewed["id"];
    const std::string instance = reviewed["instance"]["id"];
    // A running copy names what it will publish beside its staged files.
    std::optional<json> record;
    on_step = [&](std::string_view, const fs::path&) {
        // Acts at the first step only: the record is read while the staging folder still exists,
        // and one cancel is enough.
        if (record) return;
        for (const auto& entry : fs::directory_iterator(root / "downloads"))
            if (entry.path().filename().string().starts_with("official-import-"))
                record = json::parse(read_file(entry.path() / "import.json"));
        // The callback may run before import() has returned the job's id, so the job is found by
        // the instance it is for.
        for (const auto& job : core->downloads->list_jobs())
            if (job.instance_id == "official-import:" + instance &&
                downloads::is_active_status(job.status)) {
                EXPECT_TRUE(core->downloads->control_job_body(job.id, "cancel"));
            }
    };
    EXPECT_EQ(ended(import(reviewed)).status, "cancelled");
    ASSERT_TRUE(record);
    // The whole object is compared, so a member added to the record will fail here.
    EXPECT_EQ(*record, (json{{"id", id}, {"instance", instance}}));
    on_step = nullptr;

    // What a kill between the moves and the rows leaves, and a finished import's staging.
    const fs::path staging = root / "downloads/official-import-left";
    // The leftovers reuse the ids of the cancelled import, so its plan can be checked with
    // expect_no_half_instance after the restart.
    write_tree_file(staging / "import.json", record->dump());
    write_tree_file(staging / "instances" / instance / "minecraft/options.txt", "x");
    // The three places an import publishes to are filled while the database has no rows for them,
    // which marks the import as unfinished.
    for (const std::string& folder :
         {"versions/" + id, "libraries/imported/" + id, "instances/" + instance})
        write_tree_file(root / folder / "kept.txt", "x");
    const json other = plan();
    ASSERT_EQ(ended(import(other)).status, "completed");
    const fs::path finished = root / "downloads/official-import-done";
    // This record names an import whose rows exist, so the next start may remove the staging
    // folder but must leave what was published.
    write_tree_file(finished / "import.json",
                    json{{"id", other["id"]}, {"instance", other["instance"]["id"]}}.dump());

    dispatcher.set_core(nullptr);
    varuno::testing::release_and_wait(core);
    // The clean-up belongs to the creation of Core, so its result can be checked as soon as
    // start() returns.
    start();
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(finished));
    expect_no_half_instance(reviewed);
    EXPECT_TRUE(fs::exists(root / "versions" / other["id"].get<std::string>()));
    EXPECT_TRUE(fs::exists(root / "instances" / other["instance"]["id"].get<std::string>() /
                           "minecraft/mods/sodium.jar"));
}

}  // namespace
