// Pressing play: `install_instance` with `launch` through the dispatcher starts the stand-in game
// from a custom version whose client jar and asset index are already in place, so no request
// leaves the machine; its output goes to the game log and its exit ends the job.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "accounts/account_fixture.hpp"
#include "accounts/accounts.hpp"
#include "accounts/microsoft_login.hpp"
#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "base/record.hpp"
#include "base/uuid.hpp"
#include "downloads/checkpoints.hpp"
#include "downloads/download_file.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/java_stand_in.hpp"
#include "fakes/stand_in_document.hpp"
#include "fakes/stand_in_version.hpp"
#include "instances/instance_store.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "storage/store.hpp"
#include "support/process_gone.hpp"
#include "support/testing.hpp"
#include "support/secret_store_needed.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;

namespace {


struct Launch : ::testing::Test {
    static inline std::optional<varuno::testing::TempDir> stand_in;
    static inline std::string client_jar;
    static void SetUpTestSuite() {
        stand_in.emplace();
        const fs::path classes = stand_in->path() / "classes";
        fs::create_directories(classes);
        ASSERT_TRUE(varuno::testing::compile_java_stand_in("game/FakeGame.java", classes));
        ASSERT_TRUE(varuno::testing::pack_java_stand_in(classes, stand_in->path() / "client.jar"));
        client_jar = varuno::testing::read_file(stand_in->path() / "client.jar");
    }
    static void TearDownTestSuite() { stand_in.reset(); }

    varuno::testing::TempDir dir;
    fs::path root = dir / "root";
    std::shared_ptr<app::Core> core = make_core();
    app::Dispatcher dispatcher;

    Launch() {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    ~Launch() {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
    }

    std::shared_ptr<app::Core> make_core(app::CoreOptions options = {}) {
        fs::create_directories(root);
        auto made = app::Core::create(root, std::move(options));
        EXPECT_TRUE(made) << made.error().message;
        return made.value_or(nullptr);
    }

    void add_offline_account() {
        auto account = accounts::make_offline_account("Steve", true);
        ASSERT_TRUE(account);
        ASSERT_TRUE(storage::upsert_account(core->storage, *account));
        ASSERT_TRUE(storage::put_setting(core->storage, "active_account_id", account->id));
    }

    // A custom version of the stand-in: its files are in place and verify, so nothing is fetched.
    std::string add_custom_version(json document = json::object()) {
        return varuno::testing::add_stand_in_version(core->storage, client_jar, std::move(document));
    }

    instances::Instance add_instance(std::vector<std::string> jvm_args, json document = json::object()) {
        instances::Instance instance;
        instance.id = platform::new_uuid_v4();
        instance.name = "Stand-in";
        instance.version = "1.20";
        instance.loader = "vanilla";
        instance.imported_version = add_custom_version(std::move(document));
        instance.memory_mb = 1024;
        instance.jvm_args = std::move(jvm_args);
        EXPECT_TRUE(instances::upsert_instance(core->storage, instance));
        fs::create_directories(game_dir(instance));
        return instance;
    }
    fs::path game_dir(const instances::Instance& instance) { return root / "instances" / instance.id / "minecraft"; }

    app::Reply call(const std::string& name, json args) {
        auto answer = std::make_shared<std::promise<app::Reply>>();
        auto future = answer->get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), nullptr,
                                        [answer](app::Reply r) { answer->set_value(std::move(r)); }));
        return future.get();
    }
    std::string play(const instances::Instance& instance) {
        auto reply = call("install_instance", {{"id", instance.id}, {"launch", true}});
        EXPECT_TRUE(reply.ok) << reply.json;
        return reply.ok ? json::parse(reply.json)["id"].get<std::string>() : "";
    }

    // The job once its game has exited (or its launch ended without one).
    downloads::Job ended(const std::string& job_id) {
        std::optional<downloads::Job> job;
        for (int i = 0; i < 6000; ++i) {
            job = core->downloads->find_job(job_id);
            if (job && !downloads::is_active_status(job->status) && job->phase != downloads::phase::game_running)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(job);
        return job.value_or(downloads::Job{});
    }
    // Asked the moment a job reads ended: its run no longer counts as running by then, so a
    // play sent at once is not refused for it.
    bool running_games_empty() { return core->running_games.copy().empty(); }
    std::string game_log(const instances::Instance& instance, const std::string& job) {
        return varuno::testing::read_file(root / "logs" / ("game-" + instance.id + "-" + job + ".log"));
    }
};

// Each phase once, in the order of its first appearance.
std::vector<std::string> phase_order(base::BroadcastReceiver<downloads::Job>& events, const std::string& job) {
    std::vector<std::string> phases = {"queued"};
    for (;;) {
        auto got = events.recv_for(std::chrono::seconds(60));
        if (got.status != base::RecvStatus::value) break;
        if (!got.value || got.value->id != job) continue;
        if (phases.back() != got.value->phase) phases.push_back(got.value->phase);
        if (got.value->phase == downloads::phase::game_exited) break;
    }
    return phases;
}

TEST_F(Launch, PlayStartsTheGameCapturesItsOutputAndReportsItsExit) {
    add_offline_account();
    const auto instance = add_instance({"-Dfakegame.exit=0"});
    auto events = core->downloads->subscribe();
    const std::string job = play(instance);
    const auto phases = phase_order(events, job);
    EXPECT_EQ(phases, (std::vector<std::string>{"queued", "account", "metadata", "java_check", "metadata", "downloads", "natives",
                                                "java", "launching", "game_running", "game_exited"}));
    const downloads::Job done = ended(job);
    EXPECT_EQ(done.status, "completed");
    EXPECT_EQ(done.message, "게임을 정상 종료했습니다. (종료 코드 0)");
    EXPECT_TRUE(running_games_empty());

    const std::string record = varuno::testing::read_file(game_dir(instance) / "fakegame-record.txt");
    EXPECT_TRUE(record.starts_with("jvm\t-Dvaruno.run=" + job + "\n")) << record;
    EXPECT_NE(record.find("jvm\t-Xmx1024M\n"), std::string::npos) << record;
    EXPECT_NE(record.find("arg\t--accessToken\narg\t0\n"), std::string::npos) << record;
    EXPECT_NE(record.find("arg\t--gameDir\narg\t" + game_dir(instance).string() + "\n"), std::string::npos);

    const std::string log = game_log(instance, job);
    EXPECT_NE(log.find("[main/INFO]: Setting user: Steve\n"), std::string::npos) << log;
    // The last line keeps its missing line feed. The error stream is a pipe of its own: its
    // line may be read after that last line, on a busy machine.
    const std::string last = "last line without a line feed";
    EXPECT_TRUE(log.ends_with(last + done.message) ||
                log.ends_with(last + "[main/ERROR]: line on the error stream\n" + done.message))
        << log;
    // The natives of the run go with its game.
    EXPECT_FALSE(fs::exists(root / "instances" / instance.id / "natives" / job));
}

// The exit code decides the job's end; the window size always comes last, "--fullscreen" after
// it only when set.
TEST_F(Launch, TheExitCodeEndsTheJobAndTheWindowArgumentsComeLast) {
    struct Case {
        int exit;
        instances::InstanceDisplay display;
        std::string status;
        std::string message;
        std::string tail;
    };
    const Case cases[] = {
        {0, {}, "completed", "게임을 정상 종료했습니다. (종료 코드 0)", "arg\t--width\narg\t1280\narg\t--height\narg\t720\n"},
        {3, {.width = 854, .height = 480, .fullscreen = true}, "failed",
         "Minecraft가 종료 코드 3로 종료되었습니다. 실행 로그를 확인해 주세요.",
         "arg\t--width\narg\t854\narg\t--height\narg\t480\narg\t--fullscreen\n"},
    };
    add_offline_account();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        auto instance = add_instance({"-Dfakegame.exit=" + std::to_string(c.exit)});
        instance.display = c.display;
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
        const std::string job = play(instance);
        const downloads::Job done = ended(job);
        EXPECT_EQ(done.status, c.status);
        EXPECT_EQ(done.phase, "game_exited");
        EXPECT_EQ(done.message, c.message);
        EXPECT_TRUE(running_games_empty());
        EXPECT_TRUE(game_log(instance, job).ends_with(done.message));
        const std::string record = varuno::testing::read_file(game_dir(instance) / "fakegame-record.txt");
        EXPECT_TRUE(record.ends_with(c.tail)) << record;
        EXPECT_EQ(record.find("--fullscreen") != std::string::npos, c.display.fullscreen) << record;
    }
}

// A launch's Java is asked what it is once a play at most: its second check never starts it again.
// An executable that answered itself is not asked again by the next launch nor by the first after
// a start; a script is asked at every play. Checking a picked file always asks.
TEST_F(Launch, PlayingAgainStartsNoJavaToAskWhatItIs) {
    using Writer = fs::path (*)(const fs::path&, const fs::path&);
    struct Case {
        const char* name;
        Writer write;
        std::size_t two_plays, after_start;  // probes so far
    } cases[] = {
        {"executable", varuno::testing::write_noting_java, 1, 3},
        {"script", varuno::testing::write_noting_script_java, 2, 5},
    };
    add_offline_account();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path runs = dir / c.name / "java-runs";
        auto instance = add_instance({});
        instance.java_path = c.write(dir / c.name / "bin" / "java", runs).string();
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
        for (int round = 0; round < 2; ++round) {
            const downloads::Job done = ended(play(instance));
            EXPECT_EQ(done.status, "completed") << done.message;
        }
        EXPECT_EQ(varuno::testing::probe_runs(runs), c.two_plays) << varuno::testing::read_file(runs);
        for (std::size_t check = 1; check <= 2; ++check) {
            auto reply = call("inspect_java", {{"path", instance.java_path}});
            ASSERT_TRUE(reply.ok) << reply.json;
            EXPECT_EQ(varuno::testing::probe_runs(runs), c.two_plays + check);
        }

        // The answers are kept in the data root: the first play after a start asks as a later
        // one does.
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
        core = make_core();
        dispatcher.set_core(core);
        const downloads::Job after_start = ended(play(instance));
        EXPECT_EQ(after_start.status, "completed") << after_start.message;
        EXPECT_EQ(varuno::testing::probe_runs(runs), c.after_start);
    }
}

// A version manager's shim as the instance's Java, relaying or a script, choosing by the pin of
// the folder it starts in: the launcher's folder names 17, the game folder pins its own. The play
// is checked against the Java the game folder gets, at every play.
TEST_F(Launch, TheJavaIsAskedInTheGameFolder) {
    add_offline_account();
    const fs::path versions = dir / "versions", setting = dir / "setting";
    varuno::testing::write_noting_java(versions / "17" / "bin" / "java", dir / "runs-17");
    varuno::testing::write_stand_in_elf(versions / "25" / "bin" / "java",
                                        "--\n    java.home = x\n    java.version = 25.0.1\n    os.arch = amd64\n");
    varuno::testing::write_file(setting, (versions / "17" / "bin" / "java").string() + "\n");
    const fs::path relay = dir / "relay" / "java";
    ASSERT_TRUE(varuno::testing::compile_java_shim(relay, setting, {true, versions}));
    const fs::path shims[] = {relay, varuno::testing::write_script_shim(dir / "script" / "java", setting, versions)};
    for (const fs::path& shim : shims) {
        SCOPED_TRACE(shim);
        auto instance = add_instance({});
        instance.java_path = shim.string();
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
        for (const char* pin : {"25", "17", "25"}) {
            SCOPED_TRACE(pin);
            varuno::testing::write_file(game_dir(instance) / ".java-version", std::string(pin) + "\n");
            const downloads::Job done = ended(play(instance));
            if (std::string_view(pin) == "25") {
                EXPECT_EQ(done.status, "failed");
                EXPECT_EQ(done.message, "이 버전은 Java 17를 요구합니다. 선택된 Java는 25입니다.");
                EXPECT_EQ(done.phase, "java");
            } else {
                EXPECT_EQ(done.status, "completed") << done.message;
            }
        }
    }
}

// A failed launch leaves its failure record; so does a job cancelled before its turn.
TEST_F(Launch, AFailedOrCancelledLaunchLeavesItsFailureRecord) {
    add_offline_account();
    const auto broken = add_instance({}, {{"mainClass", nullptr}});
    const std::string failed = play(broken);
    const downloads::Job failed_job = ended(failed);
    EXPECT_EQ(failed_job.status, "failed");

    auto other_work = core->data_work_lock->try_acquire();
    ASSERT_TRUE(other_work);
    const auto waiting = add_instance({});
    const std::string cancelled = play(waiting);
    ASSERT_TRUE(call("control_job", {{"id", cancelled}, {"action", "cancel"}}).ok);
    const downloads::Job cancelled_job = ended(cancelled);
    EXPECT_EQ(cancelled_job.status, "cancelled");
    other_work.reset();

    for (const auto& [instance, job] : {std::pair{broken, failed_job}, std::pair{waiting, cancelled_job}}) {
        const fs::path path = root / "logs" / ("task-" + instance.id + "-" + job.id + ".json");
        std::string text;
        for (int i = 0; i < 500 && (text = fs::exists(path) ? varuno::testing::read_file(path) : "").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(text.empty()) << path;
        EXPECT_FALSE(text.ends_with("\n"));
        const json record = json::parse(text);
        EXPECT_EQ(record["code"], "LAUNCH_TASK_FAILED");
        EXPECT_EQ(record["feature"], "install_launch");
        EXPECT_EQ(record["message"], job.message);
        EXPECT_EQ(record["recoverable"], true);
        EXPECT_EQ(record["task_id"], job.id);
        EXPECT_TRUE(record["time"].get<std::string>().ends_with("+00:00"));
        EXPECT_EQ(json::parse(text).dump(2), text) << "members sorted, two-space indent";
        EXPECT_FALSE(fs::exists(root / "instances" / instance.id / "natives" / job.id));
    }
}

// A version stored by an earlier build, with launch arguments the rule refuses today, never
// starts: the play ends with a sentence that names the version, holds the one the import gives
// the same argument, and says to remove or import it again.
TEST_F(Launch, AStoredVersionWithAnArgumentTheRuleRefusesNeverStarts) {
    add_offline_account();
    const fs::path victim = dir / "victim.txt";
    varuno::testing::write_file(victim, "kept");
    const std::pair<json, std::string> cases[] = {
        {{"-cp", "${classpath}", "-Xlog:gc:file=" + victim.string() + "::filecount=0"},
         "원본 PC의 절대 경로가 들어간 실행 인자는 가져오지 않습니다."},
        {{"-cp", "${classpath}", "-XX:OnOutOfMemoryError=touch victim.txt"},
         "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다."},
        {{"-cp", "${classpath}", "-Dhttp.agent=${auth_access_token}"},
         "계정·저장 경로를 덮어쓰는 실행 구성은 가져오지 않습니다."},
        {{"-cp", "${classpath}", "-Xdump:tool:events=vmstart,exec=touch victim.txt"},
         "외부 에이전트·명령 실행 JVM 옵션은 가져오지 않습니다."},
        {{"-cp", "${classpath}", "-Djavax.net.debug=all"},
         "사용자 지정 JVM 보안·부트 경로는 가져오지 않습니다."},
    };
    for (const auto& [jvm, sentence] : cases) {
        json arguments = varuno::testing::stand_in_document("x", client_jar)["arguments"];
        arguments["jvm"] = jvm;
        const auto instance = add_instance({}, {{"arguments", arguments}});
        const downloads::Job job = ended(play(instance));
        EXPECT_EQ(job.status, "failed") << jvm.dump();
        EXPECT_EQ(job.message, "버전 '" + *instance.imported_version +
                                   "'의 실행 인자를 사용할 수 없습니다: " + sentence +
                                   " 버전을 삭제하거나 다시 가져와 주세요.")
            << jvm.dump();
        EXPECT_FALSE(fs::exists(game_dir(instance) / "victim.txt"));
    }
    EXPECT_EQ(varuno::testing::read_file(victim), "kept");
}

// While a game runs its instance is guarded; once it exits the instance is free again, and a
// repair prepares the files without starting a game.
TEST_F(Launch, ARunningGameGuardsItsInstanceUntilItExits) {
    add_offline_account();
    const fs::path hold = dir / "hold";
    varuno::testing::write_file(hold, "");
    const auto instance = add_instance({"-Dfakegame.wait=" + hold.string()});
    const auto other = add_instance({});
    const std::string job = play(instance);
    for (int i = 0; i < 6000 && core->running_games.copy().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(core->running_games.copy().empty());

    struct Case {
        std::string id;
        std::string conflicts;
    };
    for (const Case& c : {Case{instance.id, R"(["Stand-in"])"}, Case{other.id, "[]"}}) {
        auto reply = call("launch_conflicts", {{"id", c.id}});
        EXPECT_TRUE(reply.ok) << reply.json;
        EXPECT_EQ(reply.json, c.conflicts);
    }
    auto again = call("install_instance", {{"id", instance.id}, {"launch", true}});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(json::parse(again.json), "같은 게임 환경이 실행 중입니다. 공유 환경의 동시 실행 경고를 확인해 주세요.");
    auto repair = call("repair_instance", {{"id", instance.id}});
    EXPECT_FALSE(repair.ok);
    EXPECT_EQ(json::parse(repair.json), "게임·서버·다운로드가 모두 끝난 후 저장 공간을 관리해 주세요.");

    fs::remove(hold);
    EXPECT_EQ(ended(job).status, "completed");
    ASSERT_TRUE(running_games_empty());
    auto repaired = call("repair_instance", {{"id", instance.id}});
    ASSERT_TRUE(repaired.ok) << repaired.json;
    const downloads::Job done = ended(json::parse(repaired.json)["id"]);
    EXPECT_EQ(done.status, "completed") << done.message;
    EXPECT_EQ(done.message, "설치 완료");
    EXPECT_TRUE(core->running_games.copy().empty());
}

// The Microsoft road against the identity fakes, with a token as long as real ones: it reaches
// the game's arguments and nothing else the launcher writes or answers.
struct MicrosoftLaunch : Launch {
    fakes::FakeHttps https;
    fakes::FakeSignIn services{https, varuno::testing::kClientId};
    std::string account_id;

    MicrosoftLaunch() {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
        app::CoreOptions options;
        options.http = https.client_options();
        options.oauth_client_id = varuno::testing::kClientId;
        core = make_core(std::move(options));
        dispatcher.set_core(core);
        std::string profile = platform::new_uuid_v4();
        std::erase(profile, '-');
        services.script([&](auto& s) {
            s.profile_id = profile;
            s.game_token_length = 300;
        });
        account_id = std::string(accounts::kMicrosoftPrefix) + profile;
        EXPECT_TRUE(storage::upsert_account(core->storage, {account_id, "Steve", "microsoft", profile, false}));
        services.grant_refresh_token("seed-token", profile);
        EXPECT_TRUE(storage::put_setting(core->storage, "active_account_id", account_id));
    }
    // The account's secret goes to the store once the test knows there is one.
    void SetUp() override {
        VARUNO_NEEDS_SECRET_STORE();
        ASSERT_TRUE(accounts::store_credential(core->secrets, account_id, varuno::testing::kClientId,
                                               "seed-token"));
    }
    ~MicrosoftLaunch() { (void)accounts::delete_account_secret(core->secrets, account_id); }
};

TEST_F(MicrosoftLaunch, TheTokenReachesTheGameAndNothingElse) {
    const auto instance = add_instance({});
    const auto broken = add_instance({}, {{"mainClass", nullptr}});
    auto events = core->downloads->subscribe();
    std::vector<std::string> answers;
    std::vector<std::string> jobs;
    for (const auto* i : {&instance, &broken}) {
        auto reply = call("install_instance", {{"id", i->id}, {"launch", true}});
        ASSERT_TRUE(reply.ok) << reply.json;
        answers.push_back(reply.json);
        jobs.push_back(json::parse(reply.json)["id"]);
        ended(jobs.back());
    }
    const downloads::Job played = ended(jobs[0]);
    EXPECT_EQ(played.status, "completed") << played.message;
    EXPECT_EQ(ended(jobs[1]).status, "failed");
    EXPECT_TRUE(running_games_empty());

    const std::string token = services.game_token();
    ASSERT_EQ(token.size(), 300u);
    const fs::path record = game_dir(instance) / "fakegame-record.txt";
    EXPECT_NE(varuno::testing::read_file(record).find("arg\t--accessToken\narg\t" + token + "\n"),
              std::string::npos);
    const std::string log = game_log(instance, jobs[0]);
    EXPECT_NE(log.find("[main/INFO]: token [REDACTED] seen twice [REDACTED]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[render/WARN]: session [REDACTED]\n"), std::string::npos) << log;

    // The failure record is written after the job ends.
    const fs::path failure = root / "logs" / ("task-" + broken.id + "-" + jobs[1] + ".json");
    for (int i = 0; i < 500 && !fs::exists(failure); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(failure));

    for (const auto& job : core->downloads->list_jobs()) answers.push_back(record::write(job));
    for (auto got = events.try_recv(); got.status == base::RecvStatus::value; got = events.try_recv())
        if (got.value) answers.push_back(record::write(*got.value));
    auto snapshot = call("snapshot", json::object());
    ASSERT_TRUE(snapshot.ok) << snapshot.json;
    answers.push_back(snapshot.json);
    for (const std::string& answer : answers) EXPECT_EQ(answer.find(token), std::string::npos) << answer;

    auto db = storage::open_database(core->storage).value();
    auto rows = db.prepare("SELECT json FROM job_history").value();
    std::size_t history = 0;
    for (auto row = rows.step(); row && *row; row = rows.step(), ++history)
        EXPECT_EQ(rows.text_column(0).value_or("").find(token), std::string::npos);
    EXPECT_GE(history, 2u);

    // Every file of the data root (the database and its journal, logs, run records) but the
    // stand-in's own record of its arguments.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path() == record) continue;
        ++files;
        EXPECT_EQ(varuno::testing::read_file(entry.path()).find(token), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 3u);
}

// An official version played once stays playable when the official hosts cannot be reached:
// the stored document serves as long as it has the checksum stored beside it.
struct OfflineLaunch : Launch {
    std::optional<fakes::FakeHttps> hosts{std::in_place};
    const std::string version = "stand-in-1.0";
    std::string document;

    OfflineLaunch() {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
        app::CoreOptions options;
        options.http = hosts->client_options();
        core = make_core(std::move(options));
        dispatcher.set_core(core);
        document = varuno::testing::serve_stand_in_version(*hosts, client_jar, version);
        add_offline_account();
    }
    instances::Instance add_official_instance(std::vector<std::string> jvm_args) {
        instances::Instance instance = add_instance(std::move(jvm_args));
        instance.version = version;
        instance.imported_version.reset();
        EXPECT_TRUE(instances::upsert_instance(core->storage, instance));
        return instance;
    }
    static inline const std::string kOfflineStarted =
        "게임 프로세스를 시작했습니다. 첫 화면을 준비하는 중입니다. · 업데이트 확인 없이 오프라인으로 시작했습니다";
    // Plays the instance and expects its game to start offline, saying so; answers the job.
    std::string play_started_offline(const instances::Instance& instance) {
        auto events = core->downloads->subscribe();
        const std::string job = play(instance);
        const auto started = seen_in(events, job, downloads::phase::game_running);
        EXPECT_EQ(started ? started->message : "", kOfflineStarted);
        return job;
    }
    // A new Core whose requests measure their silence on the clock answered.
    std::shared_ptr<base::FakeClock> reopen_with_fake_clock() {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
        app::CoreOptions options;
        options.http = hosts->client_options();
        auto clock = std::make_shared<base::FakeClock>();
        options.http.clock = clock;
        core = make_core(std::move(options));
        dispatcher.set_core(core);
        add_offline_account();
        return clock;
    }
    fs::path stored_sha1() const { return root / "versions" / version / (version + ".json.sha1"); }
    // The job's first copy in `phase` among the events; none when it ends before.
    std::optional<downloads::Job> seen_in(base::BroadcastReceiver<downloads::Job>& events, const std::string& job,
                                          std::string_view phase) {
        for (;;) {
            auto got = events.recv_for(std::chrono::seconds(60));
            if (got.status != base::RecvStatus::value) return std::nullopt;
            if (!got.value || got.value->id != job) continue;
            if (got.value->phase == phase) return *got.value;
            if (!downloads::is_active_status(got.value->status)) return std::nullopt;
        }
    }
};

TEST_F(OfflineLaunch, AnInstalledVersionStartsWithoutTheHostsAndSaysSo) {
    const fs::path hold = dir / "hold";
    const auto instance = add_official_instance({"-Dfakegame.wait=" + hold.string()});
    const downloads::Job online = ended(play(instance));
    ASSERT_EQ(online.status, "completed") << online.message;
    EXPECT_EQ(online.message, "게임을 정상 종료했습니다. (종료 코드 0)");
    EXPECT_EQ(varuno::testing::read_file(stored_sha1()), platform::digest_hex(platform::HashKind::sha1, document));

    hosts.reset();
    varuno::testing::write_file(hold, "");
    const std::string job = play_started_offline(instance);
    std::optional<downloads::Job> running;
    for (int i = 0; i < 6000 && !(running && running->status == "completed"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        running = core->downloads->find_job(job);
    }
    ASSERT_TRUE(running);
    EXPECT_EQ(running->status, "completed");
    EXPECT_EQ(running->message, "게임 프로세스 실행 중 · 업데이트 확인 없이 오프라인으로 시작했습니다");
    fs::remove(hold);
    EXPECT_EQ(ended(job).message, "게임을 정상 종료했습니다. (종료 코드 0)");

    // A checksum that no longer fits the document: the launch fails as it did without one.
    varuno::testing::write_file(stored_sha1(), std::string(40, '0'));
    const downloads::Job refused = ended(play(instance));
    EXPECT_EQ(refused.status, "failed");
    EXPECT_EQ(refused.message, "서버에 연결할 수 없습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.");
}

// A play looks at the official manifest once; it fetches the version document only when the
// stored one is not the listed one (none stored yet, or the manifest lists another), and then
// checks the Java again and makes the game's line again on what it fetched.
struct OfficialLaunch : OfflineLaunch {};
TEST_F(OfficialLaunch, APlayFetchesTheVersionDocumentOnlyWhenTheManifestListsAnother) {
    auto instance = add_official_instance({});
    instance.java_path = "java";
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    const std::string manifest(minecraft::kVersionManifestUrl);
    json needs21 = varuno::testing::stand_in_document(version, client_jar);
    needs21["javaVersion"]["majorVersion"] = 21;
    const std::string changed = needs21.dump();
    json with_argument = varuno::testing::stand_in_document(version, client_jar);
    with_argument["arguments"]["game"].push_back("--fromTheListedDocument");
    const std::string argued = with_argument.dump();
    struct Play {
        const char* kind;
        const std::string* listed;  // the document the manifest lists
        std::size_t fetched;
        const char* failure;  // none: it starts
    } plays[] = {
        {"installing", &document, 1, nullptr},
        {"installed", &document, 0, nullptr},
        {"installed again", &document, 0, nullptr},
        {"changed, its Java refused", &changed, 1, "이 버전은 Java 21를 요구합니다. 선택된 Java는 17입니다."},
        {"refused again beside the files' check", &changed, 0, "이 버전은 Java 21를 요구합니다. 선택된 Java는 17입니다."},
        {"changed, its arguments", &argued, 1, nullptr},
    };
    for (const Play& p : plays) {
        SCOPED_TRACE(p.kind);
        const std::string url = varuno::testing::stand_in_document_url(version, *p.listed);
        hosts->serve(url, *p.listed);
        hosts->serve(manifest, json{{"versions",
                                     {{{"id", version},
                                       {"type", "release"},
                                       {"url", url},
                                       {"sha1", varuno::testing::stand_in_sha1(*p.listed)}}}}}
                                   .dump());
        const std::size_t manifests = hosts->request_count(manifest);
        const std::size_t documents = hosts->request_count(url);
        const downloads::Job done = ended(play(instance));
        if (p.failure) {
            EXPECT_EQ(done.status, "failed");
            EXPECT_EQ(done.message, p.failure);
            // A refusal ends on the Java step, also one beside the files' check.
            EXPECT_EQ(done.phase, "java");
        } else {
            EXPECT_EQ(done.status, "completed") << done.message;
            const std::string line = varuno::testing::read_file(game_dir(instance) / "fakegame-record.txt");
            EXPECT_EQ(line.find("arg\t--fromTheListedDocument\n") != std::string::npos, p.listed == &argued);
        }
        EXPECT_EQ(hosts->request_count(manifest) - manifests, 1u);
        EXPECT_EQ(hosts->request_count(url) - documents, p.fetched);
    }

    // A manifest that no longer lists the version: the play ends on the metadata step.
    hosts->serve(manifest, json{{"versions", json::array()}}.dump());
    const downloads::Job unlisted = ended(play(instance));
    EXPECT_EQ(unlisted.status, "failed");
    EXPECT_EQ(unlisted.message, "공식 버전 목록에서 찾을 수 없습니다.");
    EXPECT_EQ(unlisted.phase, "metadata");
}

// A manifest that lists another document than the stored one: nothing the stored one names is
// fetched, not even a file it misses; the listed one's files are, and its game starts.
TEST_F(OfficialLaunch, NothingIsFetchedForAStoredDocumentTheManifestReplaced) {
    const auto instance = add_official_instance({});
    const std::string manifest(minecraft::kVersionManifestUrl);
    // The stand-in's document with one library of its own, served; answers its text and the
    // library's address.
    auto with_library = [&](const std::string& name) {
        const std::string bytes = "library " + name;
        const std::string path = "test/" + name + "/1/" + name + "-1.jar";
        const std::string url = "https://libraries.minecraft.net/" + path;
        hosts->serve(url, bytes);
        json document = varuno::testing::stand_in_document(version, client_jar);
        document["libraries"].push_back(
            {{"name", "test:" + name + ":1"},
             {"downloads",
              {{"artifact",
                {{"path", path}, {"url", url}, {"sha1", varuno::testing::stand_in_sha1(bytes)}, {"size", bytes.size()}}}}}});
        return std::pair{document.dump(), url};
    };
    auto list = [&](const std::string& text) {
        const std::string url = varuno::testing::stand_in_document_url(version, text);
        hosts->serve(url, text);
        hosts->serve(manifest, json{{"versions",
                                     {{{"id", version},
                                       {"type", "release"},
                                       {"url", url},
                                       {"sha1", varuno::testing::stand_in_sha1(text)}}}}}
                                   .dump());
        return url;
    };
    const auto [stored, stored_library] = with_library("a");
    list(stored);
    ASSERT_EQ(ended(play(instance)).status, "completed");
    ASSERT_EQ(hosts->request_count(stored_library), 1u);

    fs::remove(root / "libraries" / "test" / "a" / "1" / "a-1.jar");
    const auto [listed, listed_library] = with_library("b");
    const std::string listed_url = list(listed);
    const std::size_t before = hosts->all_requests().size();
    const downloads::Job done = ended(play(instance));
    EXPECT_EQ(done.status, "completed") << done.message;
    std::vector<std::string> asked;
    const auto requests = hosts->all_requests();
    for (std::size_t i = before; i < requests.size(); ++i) asked.push_back(requests[i].url);
    EXPECT_EQ(asked, (std::vector<std::string>{manifest, listed_url, listed_library}));
    EXPECT_FALSE(fs::exists(root / "libraries" / "test" / "a" / "1" / "a-1.jar"));
    EXPECT_TRUE(fs::exists(root / "libraries" / "test" / "b" / "1" / "b-1.jar"));
}

// An installed version starts while the manifest's host answers with a page instead of the
// manifest (busy, or a network's login page), as it does with no answer, and says so.
TEST_F(OfficialLaunch, AHostServingAPageStartsTheInstalledVersionOffline) {
    const auto instance = add_official_instance({});
    ASSERT_EQ(ended(play(instance)).status, "completed");
    for (const int status : {503, 200}) {
        SCOPED_TRACE(status);
        hosts->serve(std::string(minecraft::kVersionManifestUrl), "<html><body>잠시 후 다시</body></html>",
                     {.status = status});
        EXPECT_EQ(ended(play_started_offline(instance)).status, "completed");
    }
}

// The look at the manifest runs beside the checks: while its answer is held back, the play's Java
// (a script, asked at every play) has been asked what it is already; released, the game starts.
TEST_F(OfficialLaunch, TheManifestIsAskedBesideTheJavaCheck) {
    auto instance = add_official_instance({});
    const fs::path runs = dir / "java-runs";
    instance.java_path = varuno::testing::write_noting_script_java(dir / "shim" / "java", runs).string();
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    const downloads::Job installed = ended(play(instance));
    ASSERT_EQ(installed.status, "completed") << installed.message;

    const std::size_t probes = varuno::testing::probe_runs(runs);
    hosts->quirk_next(std::string(minecraft::kVersionManifestUrl), {.stall_after = 10});
    const std::string job = play(instance);
    ASSERT_TRUE(hosts->wait_stalled(1));
    for (int i = 0; i < 1000 && varuno::testing::probe_runs(runs) == probes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(varuno::testing::probe_runs(runs), probes + 1);
    hosts->release_stalls();
    const downloads::Job done = ended(job);
    EXPECT_EQ(done.status, "completed") << done.message;
}

// A metadata host that takes the request and says nothing: the launch waits as preparation,
// tells the player it waits for the server once a few seconds passed, and still cancels.
TEST_F(OfflineLaunch, ASilentMetadataHostIsWaitedForAsPreparationAndCancels) {
    auto clock = reopen_with_fake_clock();
    hosts->silence(std::string(minecraft::kVersionManifestUrl));
    const auto instance = add_official_instance({});
    auto events = core->downloads->subscribe();
    const std::string job = play(instance);
    const auto preparing = seen_in(events, job, downloads::phase::metadata);
    ASSERT_TRUE(preparing);
    EXPECT_EQ(preparing->message, "게임 버전 정보 확인 중");
    ASSERT_TRUE(hosts->wait_stalled(1));
    clock->advance(downloads::kQuietHostAfter + std::chrono::seconds(1));
    std::optional<downloads::Job> waiting;
    for (;;) {
        auto got = events.recv_for(std::chrono::seconds(60));
        ASSERT_EQ(got.status, base::RecvStatus::value);
        if (!got.value || got.value->id != job) continue;
        ASSERT_EQ(got.value->phase, downloads::phase::metadata) << got.value->message;
        if (got.value->message == "서버 응답을 기다리는 중입니다") break;
    }
    ASSERT_TRUE(call("control_job", {{"id", job}, {"action", "cancel"}}).ok);
    EXPECT_EQ(ended(job).status, "cancelled");
}

// A host that takes the request and goes quiet: once the play tells the player it waits for
// the server, a version whose stored document checks starts from it, and the look goes on
// beside the game. The card never goes back while it waits.
TEST_F(OfflineLaunch, AnInstalledVersionStartsOnceASilentHostIsToldAbout) {
    auto clock = reopen_with_fake_clock();
    const auto instance = add_official_instance({});
    ASSERT_EQ(ended(play(instance)).status, "completed");

    hosts->silence(std::string(minecraft::kVersionManifestUrl));
    auto events = core->downloads->subscribe();
    const std::string job = play(instance);
    ASSERT_TRUE(hosts->wait_stalled(1));
    clock->advance(downloads::kQuietHostAfter + std::chrono::seconds(1));
    const std::vector<std::string> steps = {"queued", "account", "metadata", "java_check", "downloads", "natives", "java",
                                            "launching", "game_running"};
    std::vector<std::string> seen;
    bool told = false;
    std::optional<downloads::Job> started;
    while (!started) {
        auto got = events.recv_for(std::chrono::seconds(60));
        ASSERT_EQ(got.status, base::RecvStatus::value);
        if (!got.value || got.value->id != job) continue;
        ASSERT_TRUE(downloads::is_active_status(got.value->status)) << got.value->message;
        told = told || got.value->message == "서버 응답을 기다리는 중입니다";
        // Each step at or after the one before it.
        const auto at = std::find(steps.begin(), steps.end(), got.value->phase);
        ASSERT_NE(at, steps.end()) << got.value->phase;
        if (!seen.empty()) {
            const auto last = std::find(steps.begin(), steps.end(), seen.back());
            EXPECT_TRUE(at >= last || (*at == "metadata" && *last == "java_check")) << seen.back() << " then " << *at;
        }
        seen.push_back(got.value->phase);
        if (got.value->phase == downloads::phase::game_running) started = *got.value;
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(started->message, kOfflineStarted);
    EXPECT_EQ(ended(job).status, "completed");
    // The look still waits; let it end before the hosts go.
    hosts->release_stalls();
    EXPECT_TRUE(hosts->wait_unstalled());
}

// A host that holds the look, silent or trickling a manifest of the real size at 4,000 B/s (a
// minute's worth, never quiet): an installed version starts from its stored document once the
// look's few seconds have passed, says so, and the look goes on beside the game.
TEST_F(OfflineLaunch, AnInstalledVersionStartsWhileTheHostIsSilentOrTrickles) {
    const auto instance = add_official_instance({});
    ASSERT_EQ(ended(play(instance)).status, "completed");
    const std::string manifest(minecraft::kVersionManifestUrl);
    const std::string full = varuno::testing::padded_manifest(varuno::testing::stand_in_manifest(version, client_jar),
                                                              varuno::testing::kOfficialManifestBytes);
    for (const auto& h : varuno::testing::holding_hosts(*hosts, manifest, full)) {
        SCOPED_TRACE(h.kind);
        h.hold();
        const std::size_t asked = hosts->request_count(manifest);
        EXPECT_EQ(ended(play_started_offline(instance)).status, "completed");
        EXPECT_EQ(hosts->request_count(manifest), asked + 1);
    }
}

// Core ends only once what it started beside its work has ended: a look that a silent host
// holds is stopped, and a start-up sweep under way is told to stop and waited for. Then nothing
// of it touches the data root: none of its files is held open, and the folder, removed, stays
// gone.
TEST_F(OfflineLaunch, CoreEndsAfterItsLookAndItsStartUpSweep) {
    // Lets go of Core and, once it has ended and `ended` has looked a moment later (what still
    // ran would have acted by then), removes the data root.
    auto end_and_remove = [&](const std::function<void()>& ended) {
        const auto ended_mark = core->end_mark();
        dispatcher.set_core(nullptr);
        core.reset();
        ASSERT_TRUE(ended_mark->wait_for(std::chrono::seconds(60)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ended();
        EXPECT_EQ(varuno::testing::open_files_under(root), std::vector<std::string>{});
        std::error_code removed;
        fs::remove_all(root, removed);
        EXPECT_FALSE(removed) << removed.message();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(fs::exists(root));
    };

    // A game started offline, its look still held by the silent host.
    const auto instance = add_official_instance({});
    ASSERT_EQ(ended(play(instance)).status, "completed");
    hosts->silence(std::string(minecraft::kVersionManifestUrl));
    EXPECT_EQ(ended(play_started_offline(instance)).status, "completed");
    ASSERT_TRUE(hosts->wait_stalled(1));
    const std::weak_ptr<platform::HttpClient> client = core->web_client;
    // The look's thread has let go of the client.
    end_and_remove([&] { EXPECT_TRUE(client.expired()); });

    // A Core whose start-up sweep holds until that Core has begun to end, and a little past it.
    std::weak_ptr<app::Core> ending;
    std::atomic<bool> watching{false};
    app::CoreOptions options;
    options.at_part_sweep = [&] {
        for (int i = 0; i < 12000 && !(watching.load() && ending.expired()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    const fs::path part = root / "libraries" / ("left" + std::string(downloads::kPartFileSuffix));
    fs::create_directories(part.parent_path());
    varuno::testing::write_file(part, "");
    core = make_core(std::move(options));
    ending = core;
    watching = true;
    // Told to stop before it reached a folder.
    end_and_remove([&] { EXPECT_TRUE(fs::exists(part)); });
}

// A launcher killed while its game runs: the game goes on in its own session, and the next
// launcher finds it again, holds back changes until it ends and then closes its run.
struct KilledLauncher : Launch {
    fs::path hold = dir / "hold";
    instances::Instance instance;

    // Plays the instance in the driver program, kills the driver once the game runs and answers
    // the job id; Core is rebuilt by the caller.
    std::string play_in_killed_launcher() {
        add_offline_account();
        varuno::testing::write_file(hold, "");
        instance = add_instance({"-Dfakegame.wait=" + hold.string()});
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);

        platform::ProcessSpec spec;
        spec.program = VARUNO_LAUNCH_DRIVER;
        spec.args = {root.string(), instance.id};
        spec.in = platform::Stdio::null;
        auto driver = platform::ChildProcess::spawn(spec);
        EXPECT_TRUE(driver) << driver.error().message;
        if (!driver) return "";
        std::string line;
        char c;
        while (::read(driver->stdout_pipe().get(), &c, 1) == 1 && c != '\n') line += c;
        driver->kill_group();
        auto status = driver->wait();
        EXPECT_TRUE(status && status->signalled) << "the driver ended by itself";
        EXPECT_EQ(line.size(), 36u) << "the driver printed no job id";
        return line;
    }
    void restart() {
        core = make_core();
        dispatcher.set_core(core);
    }
    json run_record(const std::string& job) {
        return json::parse(varuno::testing::read_file(root / "runs" / (job + ".json")));
    }
    std::string session_state(const std::string& job) {
        auto db = storage::open_database(core->storage).value();
        auto stmt = db.prepare("SELECT state FROM play_sessions WHERE run=?1").value();
        EXPECT_TRUE(stmt.bind_text(1, job));
        auto row = stmt.step();
        return row && *row ? stmt.text_column(0).value_or("") : "";
    }
};

TEST_F(KilledLauncher, TheNextLauncherFindsTheGameAgain) {
    const std::string job = play_in_killed_launcher();
    ASSERT_FALSE(job.empty());
    const pid_t game = run_record(job)["pid"].get<pid_t>();
    EXPECT_EQ(::kill(game, 0), 0) << "the game went with its launcher";

    restart();
    EXPECT_EQ(core->run_recovery_notice.copy(),
              "이전 런처에서 시작한 게임을 찾아 실행 상태를 복원했습니다. 게임 종료까지 환경 변경을 보류합니다.");
    EXPECT_EQ(core->running_games.copy().count(job), 1u);
    auto refused = call("repair_instance", {{"id", instance.id}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(json::parse(refused.json),
              "이전 실행의 추적·복구 중입니다. 기존 게임이 끝나고 복구를 마친 뒤 환경을 변경해 주세요.");

    fs::remove(hold);
    const downloads::Job done = ended(job);
    EXPECT_EQ(done.status, "failed");
    EXPECT_EQ(done.message, "이전 게임 프로세스가 종료되었습니다. 재연결 전 출력과 종료 코드는 확인할 수 없습니다.");
    EXPECT_TRUE(running_games_empty());
    EXPECT_TRUE(fs::exists(root / "runs" / "archive" / (job + ".json")));
    EXPECT_FALSE(fs::exists(root / "runs" / (job + ".json")));
    EXPECT_EQ(session_state(job), "finished");
    EXPECT_EQ(core->recovering_runs.load(), 0u);
    auto repaired = call("repair_instance", {{"id", instance.id}});
    ASSERT_TRUE(repaired.ok) << repaired.json;
    EXPECT_EQ(ended(json::parse(repaired.json)["id"]).status, "completed");
}

TEST_F(KilledLauncher, AGameThatEndsWhileNoLauncherRunsLeavesAnInterruptedSession) {
    const std::string job = play_in_killed_launcher();
    ASSERT_FALSE(job.empty());
    const pid_t game = run_record(job)["pid"].get<pid_t>();
    ASSERT_EQ(::kill(game, SIGKILL), 0);
    EXPECT_TRUE(varuno::testing::process_gone(game));

    restart();
    EXPECT_TRUE(core->running_games.copy().empty());
    EXPECT_EQ(session_state(job), "interrupted");
    EXPECT_TRUE(fs::exists(root / "runs" / "archive" / (job + ".json")));
    EXPECT_EQ(core->recovering_runs.load(), 0u);
}

}  // namespace
