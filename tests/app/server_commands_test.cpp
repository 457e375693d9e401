// The server commands that need no server process, through the dispatcher as the page calls
// them: addresses (from an injected interface list), creation, the console buffer and the two
// openers (recording ones: nothing is opened).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "minecraft/zip_maker.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "servers/server_store.hpp"
#include "storage/db_support.hpp"
#include "support/command_call.hpp"
#include "support/recording_dialogs.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

constexpr auto kEulaTime = "2026-03-01T09:15:00.250+00:00";

struct Servers : ::testing::Test {
    vt::TempDir dir;
    std::vector<fs::path> opened;
    std::vector<std::string> urls;
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;

    void SetUp() override {
        auto clock = std::make_shared<base::FakeClock>();
        clock->set_system_time(*record::parse_time(kEulaTime));
        app::CoreOptions options;
        options.clock = clock;
        options.interfaces = [] {
            return Result<std::vector<platform::InterfaceAddress>>(
                std::vector<platform::InterfaceAddress>{{"lo", "127.0.0.1"},
                                                        {"eth0", "192.168.5.20"}});
        };
        options.opener = [this](const fs::path& p) -> Status {
            opened.push_back(p);
            return {};
        };
        options.url_opener = [this](const std::string& url) -> Status {
            urls.push_back(url);
            return {};
        };
        auto created = app::Core::create(dir / "root", std::move(options));
        ASSERT_TRUE(created) << created.error().message;
        core = *created;
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    void TearDown() override {
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }

    app::Reply call(const std::string& name, json args) {
        return vt::call_command(dispatcher, name, std::move(args));
    }
    json ok(const std::string& name, json args) {
        auto reply = call(name, std::move(args));
        EXPECT_TRUE(reply.ok) << name << ": " << reply.json;
        return reply.ok ? json::parse(reply.json) : json();
    }
    std::string refusal(const std::string& name, json args) {
        auto reply = call(name, std::move(args));
        EXPECT_FALSE(reply.ok) << name;
        return reply.ok ? "" : json::parse(reply.json).get<std::string>();
    }
    fs::path folder(const std::string& id) const { return core->data_root() / "servers" / id; }
};

json vanilla_input() {
    return {{"name", "  친구들과의 LAN 월드 "},
            {"version", "1.21.1"},
            {"bind_ip", "192.168.5.20"},
            {"port", 25565},
            {"memory_mb", 2048},
            {"max_players", 8},
            {"offline_mode", true},
            {"offline_accepted", true},
            {"eula_accepted", true}};
}

}  // namespace

TEST_F(Servers, LanAddressesAnswerLoopbackThenThisPcsPrivateAddresses) {
    EXPECT_EQ(
        ok("lan_addresses", json::object()),
        json::parse(
            R"([{"name":"이 PC에서만 테스트","ip":"127.0.0.1"},{"name":"eth0","ip":"192.168.5.20"}])"));
}

TEST_F(Servers, CreatingFromAnObjectWritesTheFolderAndTheRowAndAnswersTheRecord) {
    auto reply = call("create_server", {{"input", vanilla_input()}});
    ASSERT_TRUE(reply.ok) << reply.json;
    auto created = json::parse(reply.json);
    const std::string id = created["id"];
    EXPECT_EQ(id.size(), 36u);
    // The name is kept trimmed; the members come in the record's order.
    EXPECT_EQ(reply.json,
              R"({"software":"vanilla","software_version":null,"id":")" + id +
                  R"(","name":"친구들과의 LAN 월드","version":"1.21.1","bind_ip":"192.168.5.20",)"
                  R"("port":25565,"memory_mb":2048,"max_players":8,"offline_mode":true,)"
                  R"("eula_accepted_at":")" +
                  kEulaTime + R"("})");
    // Only the two files: no server.jar folder and no marker for the official server.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder(id)))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"eula.txt", "server.properties"}));
    EXPECT_EQ(vt::read_file(folder(id) / "eula.txt"),
              std::string("# Explicitly accepted at ") + kEulaTime + "\neula=true\n");
    EXPECT_EQ(vt::read_file(folder(id) / "server.properties"),
              "server-ip=192.168.5.20\nserver-port=25565\nonline-mode=false\nenforce-secure-"
              "profile=false\n"
              "max-players=8\nlevel-name=world\nmotd=Varuno LAN "
              "test\nenable-rcon=false\nenable-query=false\n"
              "view-distance=8\nsimulation-distance=6\n");
    EXPECT_EQ(vt::rows(core->storage, "SELECT json FROM servers WHERE id=?1", {id}),
              std::vector<std::string>{reply.json});
    ASSERT_EQ(ok("snapshot", json::object())["servers"], json::array({created}));
}

TEST_F(Servers, CreatingFromAnArrayMakesTheKindsFolderAndMarker) {
    struct Case {
        const char* software;
        const char* build;
        const char* marker;
    };
    for (const auto& c :
         {Case{"paper", "120", "Varuno-Paper.txt"}, Case{"purpur", "2300", "Varuno-Purpur.txt"},
          Case{"forge", "1.21.1-52.0.1", "Varuno-Modded.txt"},
          Case{"neoforge", "21.1.77", "Varuno-Modded.txt"}}) {
        auto created =
            ok("create_server",
               {{"input", json::array({c.software, c.build, "서버", "1.21.1", "127.0.0.1", 25570,
                                       1024, 4, false, false, true})}});
        const std::string id = created.value("id", "");
        EXPECT_TRUE(fs::is_directory(folder(id) / "server.jar")) << c.software;
        EXPECT_TRUE(fs::is_empty(folder(id) / "server.jar")) << c.software;
        EXPECT_EQ(vt::read_file(folder(id) / c.marker),
                  "This is a managed server. Use the latest Varuno.\n");
        EXPECT_NE(vt::read_file(folder(id) / "server.properties")
                      .find("online-mode=true\nenforce-secure-profile=true\n"),
                  std::string::npos);
    }
    EXPECT_FALSE(call("create_server", {{"input", json::array({"paper", "1", "서버"})}}).ok);
    auto port = vanilla_input();
    port["port"] = 70000;
    EXPECT_FALSE(call("create_server", {{"input", port}}).ok);
}

TEST_F(Servers, TheRowIsWrittenLastAndARefusedInputWritesNothing) {
    auto input = vanilla_input();
    input["bind_ip"] = "192.168.5.21";
    EXPECT_EQ(refusal("create_server", {{"input", input}}),
              "현재 PC의 네트워크 주소를 선택해 주세요.");
    EXPECT_TRUE(fs::is_empty(core->data_root() / "servers"));

    ASSERT_EQ(vt::exec(core->storage,
                       "CREATE TRIGGER refuse BEFORE INSERT ON servers BEGIN SELECT RAISE(ABORT, "
                       "'no rows'); END"),
              "");
    EXPECT_NE(refusal("create_server", {{"input", vanilla_input()}}).find("no rows"),
              std::string::npos);
    // The files stay; no record points at them.
    auto left = fs::directory_iterator(core->data_root() / "servers");
    ASSERT_NE(left, fs::directory_iterator());
    EXPECT_TRUE(fs::exists(left->path() / "server.properties"));
    EXPECT_TRUE(servers::list_servers(core->storage)->empty());
}

TEST_F(Servers, ChangesOnTheWindowThreadNeverWaitForTheChangeLock) {
    auto created = ok("create_server", {{"input", vanilla_input()}});
    const std::string id = created["id"];
    auto settings = ok("server_settings", {{"id", id}});
    json edit = settings["server"];
    edit["offline_accepted"] = false;
    edit["gameplay"] = settings["gameplay"];
    edit["revision"] = settings["revision"];

    // A backup holds the lock for minutes: each command answers at once with the guard sentence.
    std::promise<void> held, release;
    std::thread holder([&] {
        std::lock_guard lock(core->guard_lock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    core->protecting_data.raise();
    for (auto [name, args] : {std::pair{"create_server", json{{"input", vanilla_input()}}},
                              std::pair{"server_settings", json{{"id", id}}},
                              std::pair{"save_server_settings", json{{"id", id}, {"input", edit}}}})
        EXPECT_EQ(refusal(name, args), app::sentence::protection) << name;
    release.set_value();
    holder.join();
    core->protecting_data.lower();
    EXPECT_EQ(servers::list_servers(core->storage)->size(), 1u);
    EXPECT_TRUE(call("save_server_settings", {{"id", id}, {"input", edit}}).ok);
}

TEST_F(Servers, TheConsoleAnswersTheLast300LinesOfAStoredServer) {
    const std::string id = ok("create_server", {{"input", vanilla_input()}})["id"];
    EXPECT_EQ(ok("server_console", {{"id", id}}), json::array());
    for (int n = 1; n <= 450; ++n) core->servers.push_console_line(id, "줄 " + std::to_string(n));
    auto lines = ok("server_console", {{"id", id}});
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "줄 151");
    EXPECT_EQ(lines.back(), "줄 450");
    // A buffer without a record is not shown.
    const std::string stray = "0f8fad5b-d9cb-469f-a165-70867728950e";
    core->servers.push_console_line(stray, "x");
    EXPECT_EQ(refusal("server_console", {{"id", stray}}), "서버를 찾을 수 없습니다.");
}

TEST_F(Servers, TheFolderAndEulaOpenersGoToTheFileAndWebHandlers) {
    const std::string id = ok("create_server", {{"input", vanilla_input()}})["id"];
    EXPECT_EQ(ok("open_server_folder", {{"id", id}}), json());
    EXPECT_EQ(opened, std::vector<fs::path>{folder(id)});
    EXPECT_EQ(refusal("open_server_folder", {{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}}),
              "서버를 찾을 수 없습니다.");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(ok("open_minecraft_eula", json::object()), json());
    EXPECT_EQ(urls, std::vector<std::string>{"https://www.minecraft.net/eula"});
    EXPECT_TRUE(opened.size() == 1u);
}

TEST_F(Servers, ACustomServerNeedsItsRegisteredJarRecord) {
    const std::string digest(64, 'a');
    const std::string jar_id = digest + "-21";
    auto input = vanilla_input();
    input["software"] = "custom";
    input["software_version"] = jar_id;
    // No record under server-jars: the system's text, and nothing is made.
    EXPECT_EQ(refusal("create_server", {{"input", input}}), "No such file or directory");
    EXPECT_TRUE(fs::is_empty(core->data_root() / "servers"));

    fs::create_directories(core->data_root() / "server-jars");
    vt::write_file(
        core->data_root() / "server-jars" / (jar_id + ".json"),
        R"({"id":")" + jar_id + R"(","source_name":"my.jar","sha256":")" + digest +
            R"(","bytes":10,"main_class":"a.Main","minimum_java":17,"required_java":21})");
    const std::string id = ok("create_server", {{"input", input}})["id"];
    EXPECT_EQ(vt::read_file(folder(id) / "Varuno-Modded.txt"),
              "This is a managed server. Use the latest Varuno.\n");

    vt::write_file(
        core->data_root() / "server-jars" / (jar_id + ".json"),
        R"({"id":")" + jar_id + R"(","source_name":"my.jar","sha256":")" + digest +
            R"(","bytes":10,"main_class":"a.Main","minimum_java":25,"required_java":21})");
    EXPECT_EQ(refusal("create_server", {{"input", input}}),
              "서버 JAR 등록 기록이 일치하지 않습니다.");
}

TEST_F(Servers, ServerJarIsReviewedFromTheDialogAndRegisteredWithConsent) {
    auto dialogs = std::make_shared<vt::RecordingDialogs>();
    const auto with_dialogs = [&](const std::string& name, json args) {
        std::promise<app::Reply> promise;
        auto answer = promise.get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), dialogs,
                                        [&](app::Reply r) { promise.set_value(std::move(r)); }));
        return answer.get();
    };
    // Closing the dialog reviews nothing.
    auto closed = with_dialogs("choose_server_jar", json::object());
    ASSERT_TRUE(closed.ok) << closed.json;
    EXPECT_EQ(closed.json, "null");
    EXPECT_EQ(dialogs->opened,
              (std::vector<std::string>{"독립 실행형 서버 JAR 선택|서버 JAR|jar"}));

    std::string klass = "\xCA\xFE\xBA\xBE";
    klass += std::string("\0\0\0\x3D", 4) + std::string(8, '\0');
    const std::string bytes =
        vt::make_zip({{"META-INF/MANIFEST.MF", "Main-Class: a.Main\n"}, {"a/Main.class", klass}});
    const fs::path picked = dir / "picked.jar";
    ASSERT_TRUE(platform::write_whole_file(picked, bytes));
    dialogs->answer = picked;
    // What the archive reader refuses is told with the picked file's name, its text the cause.
    const std::pair<std::string, std::string> refused[] = {
        {"not an archive", "'bad.jar' 압축 파일이 손상되었거나 읽을 수 없습니다: Not a zip archive"},
        {vt::make_zip({{"META-INF/MANIFEST.MF", "Main-Class: a.M\xE9\n"}, {"a/M.class", klass}}),
         "'bad.jar' 파일의 문자 형식을 확인해 주세요: invalid utf-8 sequence in the manifest"},
    };
    for (const auto& [content, sentence] : refused) {
        ASSERT_TRUE(platform::write_whole_file(dir / "bad.jar", content));
        dialogs->answer = dir / "bad.jar";
        auto reply = with_dialogs("choose_server_jar", json::object());
        ASSERT_FALSE(reply.ok);
        EXPECT_EQ(json::parse(reply.json), sentence);
    }
    dialogs->answer = picked;
    auto reviewed = with_dialogs("choose_server_jar", json::object());
    ASSERT_TRUE(reviewed.ok) << reviewed.json;
    const json review = json::parse(reviewed.json);
    const std::string digest = platform::digest_hex(platform::HashKind::sha256, bytes);
    EXPECT_EQ(reviewed.json, R"({"id":")" + review["id"].get<std::string>() +
                                 R"(","source_name":"picked.jar","sha256":")" + digest +
                                 R"(","bytes":)" + std::to_string(bytes.size()) +
                                 R"(,"main_class":"a.Main","minimum_java":17})");

    EXPECT_EQ(
        refusal("import_server_jar", {{"id", "unknown"}, {"confirmed", false}, {"javaMajor", 17}}),
        "파일 출처와 Java 실행에 직접 동의해 주세요.");
    const json entry =
        ok("import_server_jar", {{"id", review["id"]}, {"confirmed", true}, {"javaMajor", 17}});
    EXPECT_EQ(entry["id"], digest + "-17");
    EXPECT_TRUE(fs::exists(core->data_root() / "server-jars" / (digest + ".jar")));
}
