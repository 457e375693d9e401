// Local mod JARs through the dispatcher with an injected file dialog: the plan of a good choice,
// and one table of choices that are refused whole.
#include "app/local_mods.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/mod_plans.hpp"
#include "instances/instance_store.hpp"
#include "minecraft/zip_maker.hpp"
#include "mods/mods_folder.hpp"
#include "platform/hashing.hpp"
#include "support/jar_fixture.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using json = nlohmann::ordered_json;

namespace {

// Answers the several-files dialog with the test's choice (none: closed).
struct PickedFiles : app::AppHandle {
    std::mutex mutex;
    std::vector<std::string> opened;
    std::optional<std::vector<fs::path>> answer;

    void emit(std::string_view, std::string) override {}
    Result<std::optional<std::vector<fs::path>>> choose_files(
        std::string_view title, const app::FileFilter& filter) override {
        std::lock_guard lock(mutex);
        opened.push_back(std::string(title) + "|" + filter.name + "|" + filter.extension);
        return answer;
    }
};

std::string fabric(const std::string& id, const std::string& extra = "") {
    return R"({"schemaVersion":1,"id":")" + id + R"(","name":"N-)" + id + R"(","version":"1.0")" +
           extra + "}";
}

struct LocalMods : ::testing::Test {
    vt::TempDir dir;
    std::optional<storage::VolumeSpace> space;
    std::shared_ptr<app::Core> core = *app::Core::create(dir / "root", options());
    app::Dispatcher dispatcher;
    std::shared_ptr<PickedFiles> dialog = std::make_shared<PickedFiles>();
    instances::Instance instance;
    fs::path folder, picks = dir / "picks";

    app::CoreOptions options() {
        app::CoreOptions out;
        out.volume_space = [this](const fs::path& path) {
            return space ? space : storage::volume_space(path);
        };
        return out;
    }
    void SetUp() override {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        instance.id = "00000000-0000-4000-8000-000000000001";
        instance.name = "I";
        instance.version = "1.20.1";
        instance.loader = "fabric";
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
        folder = mods::resolve_mods_folder(core->storage, instance).value();
        fs::create_directories(folder);
        fs::create_directories(picks);
    }
    void TearDown() override {
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }
    fs::path jar(const std::string& name, const std::string& descriptor) {
        vt::write_fabric_jar(picks / name, descriptor);
        return picks / name;
    }
    fs::path plain(const std::string& name) {
        vt::write_jar(picks / name, {{"net/example/Mod.class", "\xCA\xFE\xBA\xBE"}});
        return picks / name;
    }
    app::Reply choose(std::optional<std::vector<fs::path>> files) {
        dialog->answer = std::move(files);
        auto promise = std::make_shared<std::promise<app::Reply>>();
        auto answer = promise->get_future();
        dispatcher.dispatch("choose_local_mods", {{"id", instance.id}}, dialog,
                            [promise](app::Reply r) { promise->set_value(std::move(r)); });
        return answer.get();
    }
};

TEST_F(LocalMods, AChoiceIsPlannedAsCopies) {
    auto closed = choose(std::nullopt);
    ASSERT_TRUE(closed.ok);
    EXPECT_EQ(closed.json, "null");
    EXPECT_EQ(dialog->opened, std::vector<std::string>{"추가할 모드 JAR 선택|Minecraft 모드|jar"});

    const fs::path a =
        jar("a.jar", fabric("amod", R"(,"depends":{"minecraft":"1.20.1","lib":"*"})"));
    const fs::path b = plain("b.jar");
    auto reply = choose(std::vector{a, b});
    ASSERT_TRUE(reply.ok) << reply.json;
    const json plan = json::parse(reply.json);
    EXPECT_EQ(plan["action"], "local");
    ASSERT_EQ(plan["mods"].size(), 2u);
    EXPECT_EQ(plan["mods"][0]["title"], "N-amod");
    EXPECT_EQ(plan["mods"][0]["license"], "제작자 안내 확인");
    EXPECT_EQ(plan["mods"][0]["sha1"],
              platform::digest_hex(platform::HashKind::sha1, vt::read_file(a)));
    EXPECT_EQ(plan["mods"][1]["title"], "b.jar");
    EXPECT_EQ(plan["mods"][1]["version"], "수동 추가");
    EXPECT_TRUE(plan["mods"][1]["sha512"].is_null());
    EXPECT_FALSE(plan["mods"][0].contains("local_source"));
    EXPECT_EQ(plan["warnings"].size(), 4u);
    EXPECT_EQ(
        plan["warnings"][2],
        "N-amod의 Minecraft 요구 범위: \"1.20.1\". 복잡한 버전 범위의 실행 호환성은 직접 확인해 "
        "주세요.");
    EXPECT_EQ(plan["warnings"][3], "N-amod에 필요한 모드: lib: \"*\"");
    const auto stored = app::find_mod_plan(*core, plan["id"].get<std::string>());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mods[1].local_source, b);
}

TEST_F(LocalMods, RefusedChoices) {
    vt::write_fabric_jar(folder / "old.jar.disabled", fabric("taken"));
    vt::write_file(folder / "there.jar", "x");
    struct Case {
        std::string name;
        std::function<std::vector<fs::path>()> pick;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"65 files", [&] { return std::vector<fs::path>(65, picks / "x.jar"); },
         "한 번에 1~64개의 JAR 파일을 선택해 주세요."},
        {"names equal but for case",
         [&] {
             return std::vector{plain("c.jar"), plain("C.jar")};
         },
         "선택한 파일 중 같은 이름이 있습니다."},
        {"upper-case ending", [&] { return std::vector{plain("d.JAR")}; },
         "모드 파일 이름을 확인할 수 없습니다."},
        {"a link",
         [&] {
             fs::create_symlink(plain("e.jar"), picks / "link.jar");
             return std::vector{picks / "link.jar"};
         },
         "일반 JAR 파일(1 byte~256 MiB)을 선택해 주세요."},
        {"an empty file",
         [&] {
             vt::write_file(picks / "empty.jar", "");
             return std::vector{picks / "empty.jar"};
         },
         "일반 JAR 파일(1 byte~256 MiB)을 선택해 주세요."},
        {"a Quilt mod",
         [&] {
             vt::write_jar(picks / "q.jar", {{"quilt.mod.json", "{}"}, {"A.class", "x"}});
             return std::vector{picks / "q.jar"};
         },
         "q.jar은 quilt용 파일입니다. 현재 fabric 환경에 맞는 파일을 선택해 주세요."},
        {"a server mod",
         [&] { return std::vector{jar("s.jar", fabric("s", R"(,"environment":"server")"))}; },
         "N-s은 전용 서버용 파일입니다. 클라이언트 모드로 추가하지 않습니다."},
        {"the id of a disabled mod", [&] { return std::vector{jar("t.jar", fabric("taken"))}; },
         "N-taken과 같은 Fabric 모드 ID가 이미 있습니다. 설치된 모드에서 기존 파일을 확인해 "
         "주세요."},
        {"other game versions",
         [&] {
             return std::vector{
                 jar("g.jar", fabric("g", R"(,"depends":{"minecraft":["1.19.4","1.20"]})"))};
         },
         "N-g이 요구하는 Minecraft 버전이 현재 1.20.1과 다릅니다."},
        {"a file already there", [&] { return std::vector{plain("there.jar")}; },
         "there.jar 또는 꺼진 같은 파일이 이미 있습니다. 기존 파일은 덮어쓰지 않습니다."},
        {"a descriptor that fails its checksum",
         [&] {
             vt::write_file(picks / "crc.jar",
                            vt::make_zip({{.name = "fabric.mod.json", .data = fabric("c"), .crc = 1}}));
             return std::vector{picks / "crc.jar"};
         },
         "'crc.jar' 압축 파일이 손상되었거나 읽을 수 없습니다: CRC error"},
        {"no room",
         [&] {
             space = storage::VolumeSpace{.total = 1 << 30, .available = 64ull << 20};
             return std::vector{plain("r.jar")};
         },
         "JAR을 안전하게 준비하고 복사할 여유 공간이 부족합니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = choose(c.pick());
        ASSERT_FALSE(reply.ok);
        EXPECT_EQ(json::parse(reply.json), c.refusal);
    }
    EXPECT_TRUE(core->mod_plans.copy().empty());
}

}  // namespace
