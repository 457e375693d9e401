// The optimization commands the way the page calls them: the diagnosis against a fixed memory
// figure and the machine's real Java 17, reviewed memory changes and their records, graphics
// changes of options.txt behind a protective backup, and monitoring of a stand-in game.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/game_monitor.hpp"
#include "app/run_neighbours.hpp"
#include "backups/backup_fixture.hpp"
#include "backups/protective_change.hpp"
#include "fakes/stand_in_build.hpp"
#include "instances/instance_store.hpp"
#include "instances/lifecycle.hpp"
#include "java/fake_java.hpp"
#include "platform/process.hpp"
#include "platform/process_table.hpp"
#include "storage/file_walk.hpp"
#include "storage/store.hpp"
#include "support/small_disk.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;
namespace vt = varuno::testing;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Written with CRLF line ends and none after the last line, so the comparisons below also show
// that an edit keeps both.
const std::string kOptions =
    "version:3465\r\nrenderDistance:12\r\nmaxFps:120\r\ngraphicsMode:1\r\n"
    "particles:0\r\nenableVsync:true\r\nlang:ko_kr";

// Core is built in the constructor with a fixed clock, memory figure and disk size, so the
// diagnosis can be compared with exact numbers. One instance with its version file and game folder
// is ready before each test; commands then go through the dispatcher as they do for the window.
struct Optimization : ::testing::Test {
    vt::TempDir dir;
    fs::path root = dir / "root";
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    // An atomic behind a shared pointer: the callback holds its own reference, and a test can
    // change the figure while commands read it on another thread.
    std::shared_ptr<std::atomic<std::uint64_t>> available_mb =
        std::make_shared<std::atomic<std::uint64_t>>(10000);
    std::function<void(std::string_view, const fs::path&)> on_step;
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    // Passed along with each command; it keeps the events sent to the window, so a test can look
    // at the progress afterwards.
    std::shared_ptr<vt::RecordingApp> app = std::make_shared<vt::RecordingApp>();
    std::string id;

    Optimization() {
        app::CoreOptions options;
        options.clock = clock;
        // The figures are in bytes, 16384 MiB in all with 10000 MiB available by default. The
        // available part is read at each call, so a change shows in the next command.
        options.memory_info = [available = available_mb] {
            return std::optional<platform::MemoryInfo>({16384 * kMiB, available->load() * kMiB});
        };
        // 4 TiB in all with 1 TiB free, the same for every path, so the tests do not depend on the
        // disk they run on.
        options.volume_space = [](const fs::path&) {
            return std::optional<storage::VolumeSpace>({1ull << 42, 1ull << 40});
        };
        // `on_step` is looked up when a step is reported, so a test can set it after Core has been
        // created.
        options.on_step = [this](std::string_view step, const fs::path& subject) {
            if (on_step) on_step(step, subject);
        };
        core = app::Core::create(root, options).value();
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        instances::InstanceInput input;
        input.name = "최적화 시험";
        input.version = "1.20.1";
        input.memory_mb = 2048;
        // Two collectors at once on purpose: this is what draws the first warning of the
        // diagnosis.
        input.jvm_args = {"-XX:+UseG1GC", "-XX:+UseZGC"};
        auto made = instances::create_instance_record(core->storage, input, clock->system_now());
        // ASSERT macros cannot be used in a constructor, so the failure is added by hand and the
        // id stays empty.
        if (!made) ADD_FAILURE() << made.error().message;
        id = made ? made->id : std::string();
        fs::create_directories(root / "versions/1.20.1");
        // The diagnosis takes the required Java from this file; a test that deletes it gets a null
        // requirement.
        vt::write_file(root / "versions/1.20.1/1.20.1.json",
                       R"({"id":"1.20.1","javaVersion":{"majorVersion":17}})");
        vt::write_tree(game_dir(),
                       {{"options.txt", kOptions}, {"saves/", ""}, {"saves/w/level.dat", "level"}});
    }
    ~Optimization() override {
        // The dispatcher lets go of Core before the fixture's pointer is released and waited for.
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }

    fs::path game_dir() const { return root / "instances" / id / "minecraft"; }
    app::Reply call(const std::string& name, json args) {
        // Shared between this function and the callback, so the promise outlives whichever of the
        // two is done first while the caller blocks on the answer.
        auto promise = std::make_shared<std::promise<app::Reply>>();
        auto answer = promise->get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), app, [promise](app::Reply r) {
            promise->set_value(std::move(r));
        }));
        return answer.get();
    }
    // Folds success and refusal into one text, so a single comparison covers both and a failed
    // check prints the message.
    static std::string outcome(const app::Reply& reply) {
        return reply.ok ? "ok" : json::parse(reply.json).get<std::string>();
    }
    json ok(const std::string& name, json args) {
        auto reply = call(name, std::move(args));
        EXPECT_TRUE(reply.ok) << name << ": " << reply.json;
        return reply.ok ? json::parse(reply.json) : json();
    }
    json diagnose() { return ok("diagnose_optimization", {{"id", id}}); }
    // Changes the stored record without going through a command; a diagnosis has to be taken after
    // it to see the new path.
    void set_java_path(const std::string& path) {
        auto instance = instances::load_instance(core->storage, id).value();
        instance.java_path = path;
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    }
    // The revision and the scan time come from the given diagnosis, not from the store. A test can
    // therefore hand in an old or altered diagnosis and see it refused.
    app::Reply apply_memory(const json& diagnosis, std::uint32_t mb, bool confirmed = true) {
        return call("apply_optimization_memory", {{"id", id},
                                                  {"revision", diagnosis["instance_revision"]},
                                                  {"scannedAt", diagnosis["scanned_at"]},
                                                  {"confirmed", confirmed},
                                                  {"memoryMb", mb}});
    }
    // Needs a diagnosis just as a change does, since a restore is bound by the same revision, age
    // and memory limit.
    app::Reply restore_memory(const json& diagnosis, const std::string& backup) {
        return call("restore_optimization_memory", {{"id", id},
                                                    {"revision", diagnosis["instance_revision"]},
                                                    {"scannedAt", diagnosis["scanned_at"]},
                                                    {"confirmed", true},
                                                    {"backupId", backup}});
    }
    json backups() { return ok("optimization_memory_backups", {{"id", id}}); }
    app::Reply preview(const json& values) {
        // Uses the instance's present revision, so a refusal comes from the values or the options
        // file; the test of an outdated revision calls the command itself.
        auto revision = instances::load_instance(core->storage, id)->updated_at;
        return call("preview_optimization_graphics",
                    {{"id", id}, {"revision", revision}, {"values", values}});
    }
    app::Reply apply_graphics(const std::string& plan, bool confirmed = true) {
        return call("apply_optimization_graphics", {{"planId", plan}, {"confirmed", confirmed}});
    }
};

TEST_F(Optimization, TheDiagnosisReadsTheMachineTheFolderAndTheJava) {
    // The revision is the instance's updated_at text. It ties later changes to the state seen
    // here, and scanned_at bounds their age.
    auto d = diagnose();
    EXPECT_EQ(d["instance_id"], id);
    EXPECT_EQ(d["instance_revision"], instances::load_instance(core->storage, id)->updated_at);
    EXPECT_EQ(d["scanned_at"], record::format_time(clock->system_now()));
    const auto& hw = d["hardware"];
    EXPECT_FALSE(hw["cpu"].get<std::string>().empty());
    EXPECT_GE(hw["logical_cores"].get<int>(), 1);
    EXPECT_EQ(hw["gpus"], json::array());
    EXPECT_EQ(hw["total_mb"], 16384);
    EXPECT_EQ(hw["available_mb"], 10000);
    EXPECT_FALSE(hw["os"].get<std::string>().empty());
    EXPECT_EQ(hw["disk"]["total_bytes"], 1ull << 42);
    EXPECT_EQ(hw["disk"]["free_bytes"], 1ull << 40);
    // The stand-in volume is not the size of any mounted disk.
    EXPECT_EQ(hw["disk"]["kind"], "확인 필요");
    EXPECT_EQ(d["current_memory_mb"], 2048);
    // With 16384 MB in all and 10000 MB available the limit is 8192. The memory test relies on it
    // when it takes 8448, which is 256 above, as too much.
    EXPECT_EQ(d["memory_limit_mb"], 8192);
    EXPECT_EQ(d["required_java"], 17);
    ASSERT_TRUE(d["java"].is_object()) << d["java_note"];
    EXPECT_EQ(d["java"]["major"], 17);
    EXPECT_EQ(d["java_note"], "게임 메타데이터와 Java 버전·64비트 실행 검사를 통과했습니다.");
    EXPECT_EQ(d["jvm_args"], json::array({"-XX:+UseG1GC", "-XX:+UseZGC"}));
    EXPECT_EQ(d["mods"], json::array());
    EXPECT_EQ(d["shader"],
              "선택된 셰이더를 확인하지 못했습니다. 셰이더팩 파일 존재만으로 사용 중이라 판단하지 "
              "않습니다.");
    std::vector<std::string> ids;
    std::vector<int> memory;
    for (const auto& p : d["profiles"]) {
        ids.push_back(p["id"]);
        memory.push_back(p["memory_mb"]);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"performance", "balanced", "quality"}));
    // The three profiles rise in steps of 512 MB and stay below the limit of 8192.
    EXPECT_EQ(memory, (std::vector<int>{3072, 3584, 4096}));
    // Five of the seven lines of options.txt are offered; version and lang are left out. The
    // values stay text exactly as in the file, so 120 is a string here.
    EXPECT_EQ(d["graphics_values"], json({{"enableVsync", "true"},
                                          {"graphicsMode", "1"},
                                          {"maxFps", "120"},
                                          {"particles", "0"},
                                          {"renderDistance", "12"}}));
    EXPECT_EQ(
        d["warnings"],
        json::array({"서로 다른 GC 선택 옵션이 함께 있습니다. Java 시작 오류가 발생할 수 있습니다.",
                     "이 결과는 규칙 기반 시작점입니다. GPU 모델만으로 성능을 등급화하지 않으며 "
                     "FPS·프레임타임과 게임 성능은 측정하지 않았습니다.",
                     "기본 추천에서는 VSync·프레임 제한과 셰이더 설정, 기존 JVM 옵션을 유지합니다. "
                     "그래픽과 "
                     "성능 모드는 각각 변경 목록을 확인하고 동의한 후 적용하세요.",
                     "GPU 목록을 확인하지 못했습니다. 그래픽 성능 등급은 추정하지 않습니다."}));
    // The answer's members in their order.
    std::vector<std::string> keys;
    // The plain json type sorts its members by name, which would hide their order, so the raw
    // reply is parsed again with the type that keeps it.
    auto ordered = nlohmann::ordered_json::parse(call("diagnose_optimization", {{"id", id}}).json);
    for (const auto& [key, value] : ordered.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "instance_id", "instance_revision", "version", "loader", "scanned_at", "hardware",
                  "current_memory_mb", "memory_limit_mb", "required_java", "java", "java_note",
                  "jvm_args", "mods", "shader", "profiles", "warnings", "graphics_values"}));
}

TEST_F(Optimization, TheJavaStageChecksTheMajorBeforeTheArchitecture) {
    fs::create_directories(dir / "jdks");
    // This Java is wrong in both ways, too old and 32-bit, so the note shows which check speaks
    // first. The next one has the right major and is left with the architecture alone.
    const auto old_java = java::test::fake_jdk(dir / "jdks", "jdk8-32", "1.8.0_392", "i386");
    const auto narrow = java::test::fake_jdk(dir / "jdks", "jdk17-32", "17.0.9", "i386");
    set_java_path(old_java.string());
    auto d = diagnose();
    EXPECT_TRUE(d["java"].is_null());
    EXPECT_EQ(d["java_note"], "이 버전은 Java 17를 요구합니다. 선택된 Java는 8입니다.");
    set_java_path(narrow.string());
    EXPECT_EQ(diagnose()["java_note"], "64비트 Java가 필요합니다.");
    // Without a known requirement the path is only run.
    fs::remove(root / "versions/1.20.1/1.20.1.json");
    // The path still names the i386 Java 17 that was refused a moment ago. With no requirement to
    // compare with, it is reported as found and the note says what could not be checked.
    d = diagnose();
    EXPECT_EQ(d["required_java"], nullptr);
    EXPECT_EQ(d["java"]["major"], 17);
    EXPECT_EQ(d["java_note"], "Java 실행은 확인했지만 게임 요구 버전은 확인이 필요합니다.");
}

// A version manager's shim as the instance's Java: the launcher's folder names one Java (the
// setting), the game's folder pins another. The diagnosis asks it in the game's folder, as the
// play does, whatever kind of shim it is.
TEST_F(Optimization, TheJavaIsAskedInTheGameFolder) {
    // This file lies outside the game folder and holds what the shim starts when asked from the
    // launcher's folder.
    const fs::path setting = dir / "setting";
    const auto made = java::test::pinned_shims(dir / "versions", setting, dir.path(), "java");
    // Each case sets the two places to opposite versions, so an answer taken in the wrong folder
    // cannot pass by chance: with 25 in the setting and 17 pinned the Java must be accepted, and
    // the other way round it must be refused.
    struct Ask {
        fs::path launchers;  // what the launcher's folder gets
        const char* pin;     // the game folder's
        std::string note;
    } asks[] = {
        {made.java25, "17", "게임 메타데이터와 Java 버전·64비트 실행 검사를 통과했습니다."},
        {made.java17, "25", "이 버전은 Java 17를 요구합니다. 선택된 Java는 25입니다."},
    };
    // Both cases run for each kind of shim, and both files are rewritten each time, so nothing
    // carries over from the case before.
    for (const fs::path& java : made.shims) {
        set_java_path(java.string());
        for (const Ask& ask : asks) {
            SCOPED_TRACE(java.string() + " pinned to " + ask.pin);
            vt::write_file(setting, ask.launchers.string() + "\n");
            vt::write_file(game_dir() / ".java-version", std::string(ask.pin) + "\n");
            const json d = diagnose();
            EXPECT_EQ(d["java_note"], ask.note);
            // The pin is a C string; turning one side into std::string makes this compare the text
            // and not the addresses.
            EXPECT_EQ(d["java"].is_object(), ask.pin == std::string("17"));
        }
    }
}

TEST_F(Optimization, TheDiagnosisWarnsWithoutACapOrAnOptionsFile) {
    // 1400 MB available is too little for any recommendation, so the limit is null and not a small
    // number, and the profiles carry neither memory nor changes.
    available_mb->store(1400);
    fs::remove(game_dir() / "options.txt");
    auto d = diagnose();
    EXPECT_EQ(d["memory_limit_mb"], nullptr);
    for (const auto& p : d["profiles"]) {
        EXPECT_EQ(p["memory_mb"], nullptr);
        EXPECT_EQ(p["changes"], json::array());
    }
    const auto& w = d["warnings"];
    // The four warnings of the usual diagnosis plus two: the missing options file and the short
    // memory. The new ones stand at positions 1 and 2, after the warning about the collectors.
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[1], "그래픽 설정 파일이 없습니다. 게임에서 설정을 저장한 뒤 다시 진단하세요.");
    EXPECT_EQ(w[2],
              "사용 가능 RAM이 부족하거나 확인되지 않아 할당량을 추천하지 않습니다. 다른 앱을 "
              "정리한 뒤 다시 "
              "진단하세요.");
    // Set directly to stand for an earlier run still being recovered; even the diagnosis, which
    // only reads, is refused then.
    core->recovering_runs = 1;
    EXPECT_EQ(
        outcome(call("diagnose_optimization", {{"id", id}})),
        "이전 실행의 추적·복구 중입니다. 기존 게임이 끝나고 복구를 마친 뒤 환경을 변경해 주세요.");
    core->recovering_runs = 0;
}

TEST_F(Optimization, AMemoryChangeIsRecordedAndRestoredAfterANewDiagnosis) {
    // This diagnosis serves all the refused attempts below: a refusal does not move the revision,
    // so it stays usable until the first change succeeds.
    auto d = diagnose();
    EXPECT_EQ(outcome(apply_memory(d, 4096, false)),
              "이전 RAM 설정 백업과 변경 내용에 동의해 주세요.");
    const std::string unsafe =
        "현재 사용 가능 RAM이 줄었거나 할당량이 안전 한도를 벗어났습니다. 다시 진단하고 할당량을 "
        "낮춰 주세요.";
    // One value below the allowed range and one above the limit of 8192 get the same answer.
    EXPECT_EQ(outcome(apply_memory(d, 511)), unsafe);
    EXPECT_EQ(outcome(apply_memory(d, 8448)), unsafe);
    EXPECT_EQ(outcome(apply_memory(d, 2048)), "현재 RAM과 같습니다. 변경할 내용이 없습니다.");
    // The revision is a time text, so the clock has to move for the change to leave a revision
    // different from the one diagnosed.
    clock->advance(std::chrono::seconds(1));
    auto first = apply_memory(d, 4096);
    ASSERT_TRUE(first.ok) << first.json;
    auto change = json::parse(first.json);
    EXPECT_EQ(change["before_mb"], 2048);
    EXPECT_EQ(change["after_mb"], 4096);
    EXPECT_EQ(change["created_at"], instances::load_instance(core->storage, id)->updated_at);
    // The change moved the revision: the same diagnosis cannot change it again.
    EXPECT_EQ(outcome(apply_memory(d, 3072)),
              "진단 후 인스턴스 설정이 바뀌었습니다. 다시 진단해 주세요.");
    // Memory that shrank since the diagnosis is looked at again.
    auto again = diagnose();
    // 2048 MB would still fit into 3000 MB, yet it is refused: the limit is worked out again from
    // the memory now available and not taken from the diagnosis.
    available_mb->store(3000);
    EXPECT_EQ(outcome(restore_memory(again, change["id"])), unsafe);
    available_mb->store(10000);
    EXPECT_EQ(outcome(restore_memory(again, "c0ffee00-0000-4000-8000-000000000000")),
              "RAM 복원 기록을 찾을 수 없습니다.");
    clock->advance(std::chrono::seconds(1));
    // The two refused attempts changed nothing, so the diagnosis `again` still matches the
    // instance.
    auto restored = restore_memory(again, change["id"]);
    ASSERT_TRUE(restored.ok) << restored.json;
    EXPECT_EQ(json::parse(restored.json)["after_mb"], 2048);
    EXPECT_EQ(instances::load_instance(core->storage, id)->memory_mb, 2048u);
    auto listed = backups();
    ASSERT_EQ(listed.size(), 2u);
    // The restore went from 4096 back to 2048 and was recorded like any other change, so it can be
    // undone in turn. The second advance of the clock gives the two records different times to
    // sort by.
    EXPECT_EQ(listed[0]["before_mb"], 4096);  // newest first
    EXPECT_EQ(listed[1]["id"], change["id"]);
    EXPECT_FALSE(listed[0].contains("damaged"));
}

TEST_F(Optimization, TheDiagnosisIsTrustedForSixHundredSeconds) {
    // The bounds on both sides: at 600 seconds the diagnosis still counts, at 601 it has expired.
    for (auto [seconds, passes] : {std::pair{600, true}, std::pair{601, false}}) {
        auto d = diagnose();
        clock->advance(std::chrono::seconds(seconds));
        // The target must differ from the present value, or the refusal for an unchanged value
        // would come instead. The first round goes from 2048 to 4096; the second asks for 2048 and
        // is refused, which leaves 4096.
        auto reply = apply_memory(d, d["current_memory_mb"] == 2048 ? 4096 : 2048);
        EXPECT_EQ(outcome(reply),
                  passes ? "ok" : "진단이 만료되었습니다. 다시 진단하고 RAM 변경을 확인해 주세요.")
            << seconds;
    }
    // A scan time ahead of the clock passes; one that is no time text does not.
    auto d = diagnose();
    // An hour in the future, as after the clock was set back. Asking for 2048 is a real change,
    // because the loop above left 4096.
    d["scanned_at"] = record::format_time(clock->system_now() + std::chrono::hours(1));
    EXPECT_EQ(outcome(apply_memory(d, 2048)), "ok");
    d = diagnose();
    d["scanned_at"] = "yesterday";
    EXPECT_EQ(outcome(apply_memory(d, 4096)), "진단 시각을 읽을 수 없습니다.");
}

TEST_F(Optimization, AnEditedRecordIsListedAsDamagedAndBlocksOnlyItself) {
    auto d = diagnose();
    clock->advance(std::chrono::seconds(1));
    // The clock moves before each change so that the two records get different times and the
    // instance a new revision.
    auto kept = json::parse(apply_memory(d, 4096).json);
    d = diagnose();
    clock->advance(std::chrono::seconds(1));
    auto edited = json::parse(apply_memory(d, 3072).json);
    // Changed by hand: the value no longer matches its checksum. And one row that does not read.
    auto tampered = edited;
    // The true value is 4096, set by the change before; the checksum stored in the record is left
    // as it was.
    tampered["before_mb"] = 1024;
    // Each record is a setting of its own under the instance's id, so one can be damaged without
    // the others being affected.
    const std::string key = "memory-backup:" + id + ":";
    ASSERT_TRUE(storage::put_setting(core->storage, key + edited["id"].get<std::string>(),
                                     tampered.dump()));
    ASSERT_TRUE(storage::put_setting(core->storage, key + "broken", R"({"id":"broken"})"));

    auto listed = backups();
    ASSERT_EQ(listed.size(), 3u);
    // The intact record comes first although the edited one is newer.
    EXPECT_EQ(listed[0]["id"], kept["id"]);
    EXPECT_FALSE(listed[0].contains("damaged"));
    const std::string bad =
        "RAM 복원 기록이 손상되었거나 대상이 다릅니다. 현재 설정은 변경하지 않았습니다.";
    // Collected by id, so the test does not depend on the order of the damaged rows among
    // themselves.
    std::map<std::string, std::string> damaged;
    for (const auto& row : listed)
        if (row.contains("damaged")) damaged[row["id"]] = row["damaged"];
    EXPECT_EQ(damaged.at(edited["id"]), bad);
    // The reader's own message is passed on: the text has 15 characters, and the missing member is
    // noticed at the closing brace, column 15.
    EXPECT_EQ(damaged.at("broken"), "missing field `instance_id` at line 1 column 15");

    d = diagnose();
    EXPECT_EQ(outcome(restore_memory(d, edited["id"])), bad);
    clock->advance(std::chrono::seconds(1));
    // The refused restore changed nothing, so the same diagnosis is still good for the intact
    // record.
    EXPECT_EQ(outcome(restore_memory(d, kept["id"])), "ok");
    d = diagnose();
    clock->advance(std::chrono::seconds(1));
    // Damaged rows must not stand in the way of a new change either.
    EXPECT_EQ(outcome(apply_memory(d, 5120)), "ok");
}

TEST_F(Optimization, AGraphicsChangeLandsBehindAProtectiveBackupOnce) {
    // The value is written as it was given, "+08" and not 8, and the other lines keep their bytes,
    // the CRLF ends and the missing last one included.
    const std::string changed =
        "version:3465\r\nrenderDistance:+08\r\nmaxFps:120\r\ngraphicsMode:0\r\n"
        "particles:0\r\nenableVsync:true\r\nlang:ko_kr";
    EXPECT_EQ(
        outcome(call("preview_optimization_graphics",
                     {{"id", id}, {"revision", "old"}, {"values", {{"renderDistance", "8"}}}})),
        "진단 후 설정이 바뀌었습니다. 다시 진단해 주세요.");
    auto reply = preview({{"renderDistance", "+08"}, {"graphicsMode", "0"}, {"maxFps", "120"}});
    ASSERT_TRUE(reply.ok) << reply.json;
    auto plan = json::parse(reply.json);
    // Three values were asked for, but maxFps is 120 already, so it is no change. The two left
    // come sorted by key, graphicsMode before renderDistance.
    ASSERT_EQ(plan["changes"].size(), 2u);
    EXPECT_EQ(plan["changes"][0]["key"], "graphicsMode");
    EXPECT_EQ(plan["changes"][1]["label"], "렌더 거리");
    EXPECT_EQ(vt::read_file(game_dir() / "options.txt"), kOptions);  // the preview writes nothing

    // Refusing for lack of consent does not use up the plan; the same id is applied below.
    EXPECT_EQ(outcome(apply_graphics(plan["id"], false)),
              "게임 전체 보호 백업과 그래픽 변경에 동의해 주세요.");
    // Exactly 600 seconds is still in time; the test of an old plan takes 601.
    clock->advance(std::chrono::seconds(600));
    auto applied = apply_graphics(plan["id"]);
    ASSERT_TRUE(applied.ok) << applied.json;
    EXPECT_EQ(vt::read_file(game_dir() / "options.txt"), changed);
    EXPECT_EQ(vt::read_file(game_dir() / "saves/w/level.dat"), "level");
    auto summary = json::parse(applied.json);
    auto snapshots = ok("list_backups", {{"kind", "instance"}, {"id", id}});
    // A single backup, made by the apply itself, whose id is the one the command answered with.
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0]["id"], summary["id"]);
    EXPECT_EQ(snapshots[0]["description"], "그래픽 최적화 전 보호 백업");
    auto progress = app->payloads("launcher:optimization-progress");
    ASSERT_FALSE(progress.empty());
    // Three members in each event, and the count never passes the total, which the window needs to
    // draw a bar.
    for (const auto& p : progress) {
        EXPECT_EQ(p.size(), 3u);
        EXPECT_LE(p["completed"].get<std::uint64_t>(), p["total"].get<std::uint64_t>());
        EXPECT_TRUE(p["message"].is_string());
    }
    // A plan that was applied is gone, so a repeated click cannot make the change and its backup
    // twice.
    EXPECT_EQ(outcome(apply_graphics(plan["id"])),
              "변경 확인이 없습니다. 적용 내용을 다시 확인해 주세요.");
    // The flag that holds off other work has to be cleared once the change is through.
    EXPECT_FALSE(core->protecting_data.load());
}

// The protective backup of a graphics change that meets a full disk is told as a job tells it:
// the data folder whose disk is full. options.txt stays as it was, and with room again the same
// plan goes through.
TEST_F(Optimization, AGraphicsChangeOnAFullDiskIsToldWithTheDataFolder) {
    // Just the backup folder lies on the small disk, so the game folder stays writable and the
    // failure can come from the backup alone. Where such a disk cannot be mounted the test is
    // skipped.
    vt::SmallDisk small(root / "backups", "8m");
    if (!small.mounted()) GTEST_SKIP() << small.reason();
    // 2 MiB of world data against the 1 MiB left free below, so the backup cannot fit.
    vt::write_file(game_dir() / "saves/w/region.mca", std::string(2 * kMiB, 'r'));
    ASSERT_TRUE(small.fill_leaving(kMiB));
    auto plan = json::parse(preview({{"renderDistance", "8"}}).json);
    // The message names the data folder and not the backup folder inside it, which is the place
    // the user knows.
    EXPECT_EQ(outcome(apply_graphics(plan["id"])),
              "데이터 폴더(" + storage::path_text(root) +
                  ")가 있는 디스크가 가득 찼습니다. 공간을 확보한 뒤 다시 시도해 주세요.");
    EXPECT_EQ(vt::read_file(game_dir() / "options.txt"), kOptions);
    // With 2 MiB more there is room for the backup, and the failed attempt must not have used up
    // the plan.
    ASSERT_TRUE(small.give_back(2 * kMiB));
    EXPECT_EQ(outcome(apply_graphics(plan["id"])), "ok");
}

TEST_F(Optimization, AGraphicsPlanIsRefusedWhenOldOrWhenTheFileChanged) {
    auto plan = json::parse(preview({{"renderDistance", "8"}}).json);
    clock->advance(std::chrono::seconds(601));
    EXPECT_EQ(outcome(apply_graphics(plan["id"])),
              "변경 확인이 만료되었습니다. 적용 내용을 다시 확인해 주세요.");
    plan = json::parse(preview({{"renderDistance", "8"}}).json);
    // One more byte at the end, with the settings unchanged: the plan is bound to the whole
    // content of the file and not just to the lines it edits.
    vt::write_file(game_dir() / "options.txt", kOptions + "\n");
    EXPECT_EQ(outcome(apply_graphics(plan["id"])),
              "확인 후 설정 파일이 바뀌었습니다. 다시 진단해 주세요.");
    // A failed apply keeps the plan for another try.
    vt::write_file(game_dir() / "options.txt", kOptions);
    // The bytes are again those of the preview, so the plan matches once more.
    EXPECT_EQ(outcome(apply_graphics(plan["id"])), "ok");
    fs::remove(game_dir() / "options.txt");
    EXPECT_EQ(outcome(preview({{"renderDistance", "8"}})),
              "게임에서 그래픽 설정을 저장한 뒤 다시 진단해 주세요.");
}

TEST_F(Optimization, WhileTheBackupRunsOtherChangesAnswerAtOnce) {
    auto plan = json::parse(preview({{"renderDistance", "8"}}).json);
    std::vector<std::string> answers;
    // The chosen step is reported while the protective backup is at work, so the commands sent
    // from here meet Core in the middle of it.
    on_step = [&](std::string_view step, const fs::path&) {
        if (step != backups::step::update_copy_changed) return;
        // The window's thread: each command tries guard_lock and answers without waiting.
        std::thread window([&] {
            // Deleting changes the instance and is refused, while stopping the monitoring is let
            // through, even with a token that no session has.
            answers.push_back(outcome(call("delete_instance", {{"id", id}, {"confirmed", true}})));
            answers.push_back(outcome(call("stop_game_monitoring", {{"token", "t"}})));
        });
        // Joined before the step returns, so both answers were given while the backup was still
        // held up. A command that waited for the lock would leave this join hanging.
        window.join();
    };
    EXPECT_EQ(outcome(apply_graphics(plan["id"])), "ok");
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.", "ok"}));
}

// Ends the whole process group and collects the child on the way out, so a failed assertion in the
// test does not leave a game spinning.
struct SpinningGame {
    platform::ChildProcess child;
    ~SpinningGame() {
        child.kill_group();
        (void)child.wait();
    }
};

TEST_F(Optimization, MonitoringSamplesTheInstancesTrackedGames) {
    EXPECT_EQ(outcome(call("sample_game_monitoring", {{"token", "none"}})),
              "성능 모니터링을 먼저 켜 주세요.");
    // The two ids are different random ones, so equal messages also mean that the text does not
    // contain the id.
    EXPECT_EQ(outcome(call("start_game_monitoring", {{"id", platform::new_uuid_v4()}})),
              instances::load_instance(core->storage, platform::new_uuid_v4()).error().message);

    const auto classes = dir / "classes";
    ASSERT_TRUE(vt::compile_stand_in("monitor/SpinningGame.java", classes));
    platform::ProcessSpec spec;
    spec.program = "java";
    spec.args = {"-cp", classes.string(), "SpinningGame", "2"};
    spec.in = spec.out = spec.err = platform::Stdio::null;
    SpinningGame game{platform::ChildProcess::spawn(spec).value()};
    const auto pid = game.child.pid();
    // A process fresh from exec shows no resident memory until its first page faults are counted.
    for (int i = 0; i < 400; ++i) {
        auto usage = platform::read_process_usage(pid);
        if (usage && usage->memory_bytes > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    app::track_game_process(*core, "job-a", id, pid);
    // An entry whose process id now names another process (another start) is left out.
    {
        std::lock_guard lock(core->monitor_sessions.mutex);
        // A start time 5 off the real one makes this entry describe an earlier process that had
        // the same id; the process id alone is not enough to recognise a game.
        core->monitor_sessions.value["job-old"] = {id, platform::process_start_time(pid) - 5,
                                                   static_cast<std::uint32_t>(pid)};
        // The process is right here, but the entry belongs to another instance, so the session
        // must pass it over.
        core->monitor_sessions.value["job-other"] = {"another", platform::process_start_time(pid),
                                                     static_cast<std::uint32_t>(pid)};
    }

    const std::string token = ok("start_game_monitoring", {{"id", id}});
    auto first = ok("sample_game_monitoring", {{"token", token}});
    // Three entries are tracked and one is left: the one with the right instance and the right
    // start time.
    ASSERT_EQ(first.size(), 1u) << first;
    EXPECT_EQ(first[0]["job_id"], "job-a");
    EXPECT_EQ(first[0]["cpu_percent"], nullptr);  // nothing to measure against yet
    EXPECT_GT(first[0]["memory_bytes"].get<std::uint64_t>(), 0u);
    EXPECT_LT(first[0]["elapsed_seconds"].get<std::uint64_t>(), 3600u);
    clock->advance(std::chrono::milliseconds(500));
    // Half a second after the first sample the earlier answer is given again unchanged, the null
    // for the processor included.
    EXPECT_EQ(ok("sample_game_monitoring", {{"token", token}}), first);
    clock->advance(std::chrono::milliseconds(500));
    // A full second has passed since the first sample, so a new one is taken and there is an
    // earlier one to measure against.
    auto second = ok("sample_game_monitoring", {{"token", token}});
    ASSERT_EQ(second.size(), 1u);
    ASSERT_TRUE(second[0]["cpu_percent"].is_number()) << second;
    EXPECT_GE(second[0]["cpu_percent"].get<double>(), 0.0);
    EXPECT_LE(second[0]["cpu_percent"].get<double>(), 100.0);

    // A newer session replaces this one; the old token can neither sample nor stop it.
    const std::string newer = ok("start_game_monitoring", {{"id", id}});
    EXPECT_EQ(outcome(call("sample_game_monitoring", {{"token", token}})),
              "성능 모니터링 세션이 바뀌었습니다. 다시 켜 주세요.");
    // Stopping with an outdated token succeeds without doing anything, as the next line shows by
    // sampling with the newer one.
    EXPECT_EQ(ok("stop_game_monitoring", {{"token", token}}), nullptr);
    EXPECT_EQ(ok("sample_game_monitoring", {{"token", newer}}).size(), 1u);
    // Stopping never waits for a sample: the sample holds only its own session.
    {
        // The copy keeps the session alive in this scope, so its lock can be held while the
        // command takes it out of the slot.
        auto session = core->monitor_slot.copy();
        std::lock_guard sampling(session->work);
        // The lock a sample would hold is taken by the test, so a stop that waited for it would
        // never answer.
        EXPECT_EQ(ok("stop_game_monitoring", {{"token", newer}}), nullptr);
    }
    EXPECT_EQ(core->monitor_slot.copy(), nullptr);
    EXPECT_EQ(outcome(call("sample_game_monitoring", {{"token", newer}})),
              "성능 모니터링을 먼저 켜 주세요.");
}

TEST_F(Optimization, AnInstanceWithoutRunningGamesSamplesNothing) {
    // A session can be started with no game running; an empty list is a valid sample and not an
    // error.
    const std::string token = ok("start_game_monitoring", {{"id", id}});
    EXPECT_EQ(ok("sample_game_monitoring", {{"token", token}}), json::array());
    // Two seconds is longer than an answer is reused, so the second empty list is a fresh sample
    // and not the first one repeated.
    clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(ok("sample_game_monitoring", {{"token", token}}), json::array());
}

}  // namespace
