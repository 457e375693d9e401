// Reviewed setting changes, the launch conflict question and repair's refusal, the way the page
// calls them: through the dispatcher, against the real database and real Java discovery (the
// machine's Java 17 and stand-ins in the data root's runtimes folder).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "instances/instance_store.hpp"
#include "java/discovery.hpp"
#include "java/fake_java.hpp"
#include "platform/random.hpp"
#include "storage/store.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;

namespace {

struct InstanceSetting : ::testing::Test {
    varuno::testing::TempDir dir;
    fs::path root = dir / "root";
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;

    InstanceSetting() {
        fs::create_directories(root / "runtimes");
        java::test::fake_jdk(root / "runtimes", "jdk8", "1.8.0_392");
        java::test::fake_jdk(root / "runtimes", "jdk17-32", "17.0.9", "i386");
        core = app::Core::create(root).value();
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    ~InstanceSetting() override {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
    }

    app::Reply call(const std::string& name, json args) {
        return varuno::testing::call_command(dispatcher, name, std::move(args));
    }
    // The sentence of a refusal, or "ok".
    std::string outcome(const app::Reply& reply) { return reply.ok ? "ok" : json::parse(reply.json).get<std::string>(); }

    instances::Instance add(const std::string& name, const std::string& version, instances::Environment env = {}) {
        instances::Instance record;
        record.id = platform::new_uuid_v4();
        record.name = name;
        record.version = version;
        record.memory_mb = 2048;
        record.environment = std::move(env);
        record.updated_at = "2025-03-01T00:00:00+00:00";
        EXPECT_TRUE(instances::upsert_instance(core->storage, record));
        fs::create_directories(root / "instances" / record.id / "minecraft");
        return record;
    }
    void describe(const std::string& version, const json& document) {
        fs::create_directories(root / "versions" / version);
        varuno::testing::write_file(root / "versions" / version / (version + ".json"), document.dump());
    }
    instances::Instance stored(const std::string& id) { return instances::load_instance(core->storage, id).value(); }
    // The discovered path of the first 64-bit runtime of a major.
    std::string java_path(std::uint32_t major) {
        auto found = java::find_java_by_major(java::find_java_runtimes(root), major);
        EXPECT_TRUE(found) << "no Java " << major;
        return found ? found->path : "";
    }
    std::string java_path_of_arch(const std::string& arch) {
        for (const auto& runtime : java::find_java_runtimes(root))
            if (runtime.arch == arch) return runtime.path;
        ADD_FAILURE() << "no " << arch << " Java";
        return "";
    }
};

TEST_F(InstanceSetting, ChangesAreCheckedAgainstTheReviewedRecordAndTheInstalledVersion) {
    auto modern = add("Modern", "1.21");
    describe("1.21", {{"id", "1.21"}, {"javaVersion", {{"majorVersion", 21}}}});
    auto legacy = add("Legacy", "1.6");
    describe("1.6", {{"id", "1.6"}});
    auto never = add("Never installed", "1.20");
    auto foreign = add("Foreign", "1.19");
    describe("1.19", {{"id", "1.18"}});

    const std::string java17 = java_path(17), java8 = java_path(8), java32 = java_path_of_arch("i386");
    const auto ram = [](std::uint32_t mb) { return json{{"kind", "ram"}, {"mb", mb}}; };
    const auto java = [](const std::string& path) { return json{{"kind", "java"}, {"path", path}}; };
    std::string stale = modern.updated_at;
    struct Case {
        const char* name;
        std::string id;
        json change;
        std::string expected;
        bool confirmed = true;
        bool stale_revision = false;
    };
    const std::vector<Case> cases = {
        {"unconfirmed, even for no instance", platform::new_uuid_v4(), ram(4096), "변경 내용을 먼저 확인해 주세요.",
         false},
        {"below the memory range", modern.id, ram(511), "지원하지 않는 RAM 범위입니다."},
        {"the current memory", modern.id, ram(2048), "현재 RAM과 같습니다. 변경할 내용이 없습니다."},
        {"the least memory", modern.id, ram(512), "ok"},
        {"a review of the record before", modern.id, ram(1024), "검토 후 설정이 달라졌습니다. 다시 확인해 주세요.",
         true, true},
        {"the most memory", modern.id, ram(65536), "ok"},
        {"automatic Java again", modern.id, java(""), "이미 같은 Java 설정입니다."},
        {"a 32-bit Java", modern.id, java(java32), "검색된 64비트 Java에서 선택해 주세요."},
        {"a Java discovery does not find", modern.id, java("/nowhere/bin/java"),
         "검색된 64비트 Java에서 선택해 주세요."},
        {"Java 17 where 21 is needed", modern.id, java(java17), "Java 21가 필요합니다. 기존 설정을 유지했습니다."},
        {"a version never installed", never.id, java(java17),
         "설치한 버전 정보가 없습니다. Java 자동 선택을 사용해 주세요."},
        {"a description of another version", foreign.id, java(java17), "다른 버전의 정보입니다."},
        {"no javaVersion: Java 17 refused", legacy.id, java(java17), "Java 8가 필요합니다. 기존 설정을 유지했습니다."},
        {"no javaVersion: Java 8", legacy.id, java(java8), "ok"},
        {"the same fixed Java", legacy.id, java(java8), "이미 같은 Java 설정입니다."},
    };
    for (const auto& c : cases) {
        auto before = instances::load_instance(core->storage, c.id);
        std::string revision = before ? before->updated_at : "2025-03-01T00:00:00+00:00";
        auto reply = call("apply_instance_setting", {{"id", c.id},
                                                     {"revision", c.stale_revision ? stale : revision},
                                                     {"change", c.change},
                                                     {"confirmed", c.confirmed}});
        EXPECT_EQ(outcome(reply), c.expected) << c.name;
        if (!before) continue;
        auto after = stored(c.id);
        if (c.expected == "ok") {
            EXPECT_NE(after.updated_at, before->updated_at) << c.name;
        } else {
            EXPECT_EQ(after, *before) << c.name;  // a refusal changes nothing
        }
        if (c.id == modern.id) stale = before->updated_at;
    }
    EXPECT_EQ(stored(modern.id).memory_mb, 65536u);
    EXPECT_EQ(stored(modern.id).java_path, "");
    EXPECT_EQ(stored(legacy.id).java_path, java8);
    // Each memory change left its backup of the value before.
    auto backups = storage::list_settings_glob(core->storage, modern.id);
    ASSERT_TRUE(backups) << backups.error().message;
    EXPECT_EQ(backups->size(), 2u);

    // Back to the automatic choice: the version description is not read for it.
    fs::remove(root / "versions/1.6/1.6.json");
    EXPECT_EQ(outcome(call("apply_instance_setting", {{"id", legacy.id},
                                                      {"revision", stored(legacy.id).updated_at},
                                                      {"change", java("")},
                                                      {"confirmed", true}})),
              "ok");
    EXPECT_EQ(stored(legacy.id).java_path, "");

    // A change the boundary cannot read never reaches the command.
    for (const json& bad : {json{{"kind", "disk"}}, json{{"kind", "ram"}}, json{{"kind", "java"}, {"path", nullptr}}})
        EXPECT_FALSE(call("apply_instance_setting",
                          {{"id", modern.id}, {"revision", "r"}, {"change", bad}, {"confirmed", true}})
                         .ok)
            << bad.dump();
}

// A discovered version manager's shim, choosing by the pin of the folder it starts in: the
// launcher's folder names one Java (the setting), the game's folder pins another. The choice is
// checked against the Java the game folder gets, as the next play checks it.
TEST_F(InstanceSetting, ADiscoveredJavaIsAskedInTheGameFolder) {
    const fs::path setting = dir / "setting";
    // Where discovery finds them: runtimes/<kind>/bin/java.
    const auto made = java::test::pinned_shims(dir / "versions", setting, root / "runtimes", "bin/java");
    describe("1.20.1", {{"id", "1.20.1"}, {"javaVersion", {{"majorVersion", 17}}}});
    struct Ask {
        fs::path launchers;  // what the launcher's folder gets
        const char* pin;     // the game folder's
        std::string expected;
    } asks[] = {
        {made.java25, "17", "ok"},
        {made.java17, "25", "Java 17가 필요합니다. 기존 설정을 유지했습니다."},
    };
    for (const fs::path& java : made.shims) {
        for (const Ask& ask : asks) {
            SCOPED_TRACE(java.string() + " pinned to " + ask.pin);
            auto game = add("Pinned", "1.20.1");
            varuno::testing::write_file(setting, ask.launchers.string() + "\n");
            varuno::testing::write_file(root / "instances" / game.id / "minecraft" / ".java-version",
                                        std::string(ask.pin) + "\n");
            const std::string path = fs::canonical(java).string();
            EXPECT_EQ(outcome(call("apply_instance_setting",
                                   {{"id", game.id},
                                    {"revision", game.updated_at},
                                    {"change", {{"kind", "java"}, {"path", path}}},
                                    {"confirmed", true}})),
                      ask.expected);
            EXPECT_EQ(stored(game.id).java_path, ask.expected == "ok" ? path : "");
        }
    }
}

TEST_F(InstanceSetting, ChangesAndRepairWaitForRunningGamesAndRecovery) {
    auto game = add("Game", "1.21");
    auto change = [&] {
        return outcome(call("apply_instance_setting", {{"id", game.id},
                                                       {"revision", game.updated_at},
                                                       {"change", {{"kind", "ram"}, {"mb", 4096}}},
                                                       {"confirmed", true}}));
    };
    core->running_games.value[platform::new_uuid_v4()] = game.id;
    EXPECT_EQ(change(), app::sentence::busy_instance);
    EXPECT_EQ(outcome(call("repair_instance", {{"id", game.id}})), app::sentence::storage_busy);
    core->running_games.value.clear();

    core->recovering_runs = 1;
    EXPECT_EQ(change(), app::sentence::recovery);
    EXPECT_EQ(outcome(call("repair_instance", {{"id", game.id}})), app::sentence::recovery);
    core->recovering_runs = 0;
    EXPECT_EQ(stored(game.id), game);
}

TEST_F(InstanceSetting, LaunchConflictsNameTheRunningGamesThatShareData) {
    auto alone = add("Alone", "1.21");
    auto source = add("Source", "1.21");
    instances::Environment shared;
    shared.mode = std::string(instances::kSharedMode);
    shared.source_instance_id = source.id;
    shared.acknowledged = true;
    auto follower = add("Follower", "1.21", shared);
    instances::Environment mods;
    mods.shares.push_back({"mods", source.id});
    mods.acknowledged = true;
    auto borrower = add("Borrower", "1.21", mods);
    auto other = add("Other", "1.21");

    struct Case {
        const char* name;
        std::vector<std::string> running;
        std::string asked;
        json expected;
    };
    const std::vector<Case> cases = {
        {"nothing runs", {}, alone.id, json::array()},
        {"an unrelated game runs", {other.id}, alone.id, json::array()},
        {"the instance itself runs, twice", {alone.id, alone.id}, alone.id, json{"Alone"}},
        {"the source of a shared environment runs", {source.id, other.id}, follower.id, json{"Source"}},
        {"a follower of its environment runs", {follower.id}, source.id, json{"Follower"}},
        {"the source of one shared folder runs", {source.id}, borrower.id, json{"Source"}},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(core->running_games.mutex);
            core->running_games.value.clear();
            for (const auto& id : c.running) core->running_games.value[platform::new_uuid_v4()] = id;
        }
        auto reply = call("launch_conflicts", {{"id", c.asked}});
        ASSERT_TRUE(reply.ok) << c.name << ": " << reply.json;
        EXPECT_EQ(json::parse(reply.json), c.expected) << c.name;
    }
    EXPECT_EQ(outcome(call("launch_conflicts", {{"id", platform::new_uuid_v4()}})), "인스턴스를 찾을 수 없습니다.");
}

}  // namespace
