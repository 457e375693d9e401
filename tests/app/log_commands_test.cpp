// The recent-run text and its diagnosis through the dispatcher, as the page calls them: the
// latest run's files together, the crash report the game log names, and no token anywhere in
// an answer, the notes about an unreadable report included.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "base/text.hpp"
#include "instances/instance_store.hpp"
#include "platform/random.hpp"
#include "storage/store.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;

namespace {

constexpr const char* kToken = "eyJhbGciOiJIUzI1NiJ9.c2VjcmV0%3D";

struct LogCommands : ::testing::Test {
    varuno::testing::TempDir dir;
    fs::path root = dir / "root";
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    std::string id = platform::new_uuid_v4();
    fs::path game = root / "instances" / id / "minecraft";
    int age = 100;

    LogCommands() {
        fs::create_directories(root);
        core = app::Core::create(root).value();
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        instances::Instance record;
        record.id = id;
        record.name = "진단";
        record.version = "1.21.1";
        record.memory_mb = 2048;
        record.updated_at = "2026-12-01T00:00:00+00:00";
        EXPECT_TRUE(instances::upsert_instance(core->storage, record));
        fs::create_directories(game / "crash-reports");
    }
    ~LogCommands() override {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
    }

    // Files written later are newer, whatever the file system's time resolution.
    void log(const std::string& name, const std::string& body) {
        const fs::path file = root / "logs" / name;
        fs::create_directories(file.parent_path());
        varuno::testing::write_file(file, body);
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(age--));
    }
    // A server record with its folder.
    storage::LocalServer add_server() {
        storage::LocalServer server;
        server.id = platform::new_uuid_v4();
        server.software = "vanilla";
        server.extra = {
            {"name", "서버"},         {"version", "1.21.1"},
            {"bind_ip", "127.0.0.1"}, {"port", 25565},
            {"memory_mb", 2048},      {"max_players", 10},
            {"offline_mode", false},  {"eula_accepted_at", "2026-01-01T00:00:00+00:00"}};
        EXPECT_TRUE(storage::upsert_server(core->storage, server));
        fs::create_directories(root / "servers" / server.id);
        return server;
    }
    json diagnose(const std::string& of) {
        const auto reply =
            varuno::testing::call_command(dispatcher, "diagnose_instance", {{"id", of}});
        EXPECT_TRUE(reply.ok) << reply.json;
        EXPECT_EQ(reply.json.find(kToken), std::string::npos) << reply.json;
        return json::parse(reply.json);
    }
};

TEST_F(LogCommands, NoLogAndAMissingInstance) {
    const json none = diagnose(id);
    EXPECT_EQ(none["recognized"], false);
    EXPECT_EQ(none["findings"][0]["id"], "no_log");
    EXPECT_EQ(none["log"], "실행 로그가 없습니다.");

    const auto missing =
        varuno::testing::call_command(dispatcher, "diagnose_instance", {{"id", "nope"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(json::parse(missing.json), "인스턴스를 찾을 수 없습니다.");
}

TEST_F(LogCommands, TheLatestRunWithItsCrashReportIsDiagnosed) {
    log("game-" + id + "-old.log", "java.lang.OutOfMemoryError: Java heap space\n");
    log("task-" + id + "-run2.json", std::string("{\"accessToken\":\"") + kToken + "\"}");
    log("game-" + id + "-run2.log",
        "[main/INFO]: Setting user: Steve\n--accessToken " + std::string(kToken) +
            "\n#@!@# Game crashed! Crash report saved to: #@!@# " +
            (game / "crash-reports" / "crash-2026-12-19_17.00.00-client.txt").string() + "\n");
    log("loader-" + id + "-run2.log", "installer done\n");
    varuno::testing::write_file(
        game / "crash-reports" / "crash-2026-12-19_17.00.00-client.txt",
        "---- Minecraft Crash Report ----\nDescription: Mod loading error has occurred\n"
        "Caused by: Mixin apply failed examplemod.mixins.json\naccess_token=" +
            std::string(kToken) + "\n");
    const json result = diagnose(id);
    EXPECT_EQ(result["recognized"], true);
    ASSERT_EQ(result["findings"].size(), 1u) << result.dump();
    EXPECT_EQ(result["findings"][0]["id"], "mods");
    EXPECT_EQ(result["findings"][0]["evidence"].size(), 2u);
    const std::string text = result["log"];
    EXPECT_TRUE(
        text.starts_with("[로그가 연결한 충돌 보고서: crash-2026-12-19_17.00.00-client.txt]\n"))
        << text.substr(0, 200);
    const auto task = text.find("[task-" + id + "-run2.json]\n{\"accessToken\":\"[가림]\"}");
    const auto game_log = text.find("[game-" + id + "-run2.log]\n");
    const auto loader = text.find("[loader-" + id + "-run2.log]\ninstaller done");
    EXPECT_TRUE(task != std::string::npos && game_log > task && loader > game_log &&
                loader != std::string::npos)
        << text;
    EXPECT_NE(text.find("--accessToken [가림]"), std::string::npos);
    EXPECT_NE(text.find("access_token=[가림]"), std::string::npos);
    EXPECT_EQ(text.find("OutOfMemoryError"), std::string::npos);

    // The same text as the page's log view shows.
    const auto recent = varuno::testing::call_command(dispatcher, "recent_log", {{"id", id}});
    ASSERT_TRUE(recent.ok);
    EXPECT_EQ(json::parse(recent.json), text);
}

TEST_F(LogCommands, LongLogsGiveTheirTails) {
    // Each file gives its last 64 KiB; behind a linked report the run keeps its last 65,536
    // characters.
    const std::string tail =
        std::string(70'000, '.') + "\nCould not reserve enough space for 8388608KB object heap\n";
    log("game-" + id + "-a.log", "first line dropped\n" + tail);
    const std::string plain = diagnose(id)["log"];
    EXPECT_EQ(plain, "[game-" + id + "-a.log]\n" + tail.substr(tail.size() - 65'536) + "\n");

    varuno::testing::write_file(game / "crash-reports" / "crash-a-client.txt", "report");
    const std::string body = tail + "Crash report saved to: crash-a-client.txt\n";
    log("game-" + id + "-b.log", body);
    const std::string run = "[game-" + id + "-b.log]\n" + body.substr(body.size() - 65'536) + "\n";
    const json linked = diagnose(id);
    EXPECT_EQ(linked["findings"][0]["id"], "memory");
    EXPECT_EQ(linked["findings"][0]["observed"],
              "로그에 Java가 시작에 필요한 메모리를 확보하지 못한 오류가 있습니다.");
    const std::string text = linked["log"];
    const std::string behind = "\n[실행 로그]\n";
    ASSERT_TRUE(
        text.starts_with("[로그가 연결한 충돌 보고서: crash-a-client.txt]\nreport" + behind))
        << text.substr(0, 100);
    EXPECT_EQ(text.substr(text.find(behind) + behind.size()), run.substr(run.size() - 65'536));
}

TEST_F(LogCommands, ACauseEarlyInALongSessionIsFoundWhileTheLogStaysItsTail) {
    const std::string early =
        "[12:00:02] [main/ERROR]: Mixin apply for mod examplemod failed "
        "examplemod.mixins.json:TitleScreenMixin "
        "from mod examplemod -> net.minecraft.class_442: "
        "org.spongepowered.asm.mixin.injection.throwables."
        "InvalidInjectionException Critical injection failure";
    std::string body =
        "[12:00:01] [main/INFO]: Loading Minecraft 1.21.1 with Fabric Loader 0.16.9\n" + early +
        "\n";
    while (body.size() < 200'000)
        body += "[12:00:03] [Render thread/INFO]: Reloading ResourceManager: vanilla\n";
    log("game-" + id + "-long.log", body);
    const json result = diagnose(id);
    ASSERT_EQ(result["findings"].size(), 1u) << result.dump().substr(0, 400);
    EXPECT_EQ(result["findings"][0]["id"], "mods");
    EXPECT_EQ(result["findings"][0]["evidence"], json::array({early}));
    const std::string text = result["log"];
    EXPECT_EQ(text.find("examplemod"), std::string::npos);
    const auto recent = varuno::testing::call_command(dispatcher, "recent_log", {{"id", id}});
    ASSERT_TRUE(recent.ok);
    EXPECT_EQ(json::parse(recent.json), text);
}

TEST_F(LogCommands, ATokenIsHiddenInTheNotesAboutAReport) {
    const fs::path elsewhere = dir / "other" / "crash-reports" / "crash-x-client.txt";
    fs::create_directories(elsewhere.parent_path());
    varuno::testing::write_file(elsewhere, "report");
    const std::string notes[] = {
        "로그가 가리킨 충돌 보고서 crash-x-client.txt을 읽지 못했습니다.",
        "로그의 충돌 보고서 경로를 안전하게 연결하지 못했습니다.",
    };
    const std::string lines[] = {
        "Crash report saved to: " + elsewhere.string(),
        "Crash report saved to: crash-x-server.txt",
    };
    for (int i = 0; i < 2; ++i) {
        log("game-" + id + "-n" + std::to_string(i) + ".log",
            std::string("[main/INFO]: Connecting, token:") + kToken + "\n" + lines[i] +
                "\nConnection refused\n");
        const json result = diagnose(id);
        EXPECT_EQ(result["findings"][0]["id"], "network");
        const std::string text = result["log"];
        EXPECT_NE(text.find("token:[가림]"), std::string::npos) << text;
        EXPECT_NE(text.find(notes[i]), std::string::npos) << text;
    }
}

TEST_F(LogCommands, AServersLatestSessionIsDiagnosed) {
    const auto missing = varuno::testing::call_command(dispatcher, "diagnose_server",
                                                       {{"id", platform::new_uuid_v4()}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(json::parse(missing.json), "서버를 찾을 수 없습니다.");

    const storage::LocalServer server = add_server();
    const fs::path folder = root / "servers" / server.id;
    varuno::testing::write_file(
        folder / "launcher-server.log",
        "java.lang.OutOfMemoryError: Java heap space\n[Varuno server session 7]\n"
        "[Server thread/WARN]: **** FAILED TO BIND TO PORT!\n--accessToken " +
            std::string(kToken) + "\n");
    const auto reply =
        varuno::testing::call_command(dispatcher, "diagnose_server", {{"id", server.id}});
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json.find(kToken), std::string::npos);
    const json result = json::parse(reply.json);
    ASSERT_EQ(result["findings"].size(), 1u) << result.dump();
    EXPECT_EQ(result["findings"][0]["id"], "port");
    EXPECT_TRUE(result["findings"][0]["action"].is_null());
    EXPECT_EQ(result["log"],
              "[Server thread/WARN]: **** FAILED TO BIND TO PORT!\n--accessToken [가림]\n");

    // The command knows it reads a server's: a world write the server warns it was refused is
    // the finding, though no line of the session says the server started.
    varuno::testing::write_file(
        folder / "launcher-server.log",
        "\n[Varuno server session 8]\n[12:00:03] [Server thread/WARN]: Failed to save "
        "level data: java.io.FileNotFoundException: ./worlds/main/level.dat_new (Permission "
        "denied)\n");
    const auto refused =
        varuno::testing::call_command(dispatcher, "diagnose_server", {{"id", server.id}});
    ASSERT_TRUE(refused.ok) << refused.json;
    EXPECT_EQ(json::parse(refused.json)["findings"][0]["id"], "disk") << refused.json;
}

TEST_F(LogCommands, ARunningServersFileSessionIsSearchedBesideItsConsole) {
    const storage::LocalServer server = add_server();
    const fs::path folder = root / "servers" / server.id;
    const std::string cause = "[12:00:01 ERROR]: **** FAILED TO BIND TO PORT!";
    varuno::testing::write_file(
        folder / "launcher-server.log",
        "[Varuno server session 1]\n[11:00:00 INFO]: old run\n"
        "[Varuno server session 2]\n[12:00:00 INFO]: Starting minecraft server\n" +
            cause + "\n[12:00:02 INFO]: Stopping server\n");
    const auto diagnose_server = [&] {
        const auto reply =
            varuno::testing::call_command(dispatcher, "diagnose_server", {{"id", server.id}});
        EXPECT_TRUE(reply.ok) << reply.json;
        return json::parse(reply.json);
    };
    // The console holds the session's last lines only; the file's session is the same run.
    core->servers.push_console_line(server.id, "[12:00:02 INFO]: Stopping server");
    json result = diagnose_server();
    EXPECT_EQ(result["findings"][0]["id"], "port") << result.dump();
    EXPECT_EQ(result["findings"][0]["evidence"], json::array({cause}));
    EXPECT_EQ(result["log"], "[12:00:02 INFO]: Stopping server");

    // A line the session holds twice is evidence twice, and the console's copy of the second
    // is not a third.
    core->servers.clear_console(server.id);
    const std::string bind = "java.net.BindException: Address already in use";
    varuno::testing::write_file(
        folder / "launcher-server.log",
        "[Varuno server session 3]\n" + bind + "\nRetrying\n" + bind + "\nStopping server\n");
    for (const std::string& line : {bind, std::string("Stopping server")})
        core->servers.push_console_line(server.id, line);
    result = diagnose_server();
    EXPECT_EQ(result["findings"][0]["id"], "port") << result.dump();
    EXPECT_EQ(result["findings"][0]["evidence"], json::array({bind, bind}));

    // A start that failed before any output: the file's session is an older run's.
    core->servers.clear_console(server.id);
    core->servers.push_console_line(server.id,
                                    "서버 주소를 찾을 수 없습니다. 인터넷 연결을 확인해 주세요.");
    result = diagnose_server();
    ASSERT_EQ(result["findings"].size(), 1u) << result.dump();
    EXPECT_EQ(result["findings"][0]["id"], "network");

    // A log file that cannot be read leaves the console alone.
    fs::remove(folder / "launcher-server.log");
    fs::create_directories(folder / "launcher-server.log");
    result = diagnose_server();
    EXPECT_EQ(result["findings"][0]["id"], "network") << result.dump();
}

}  // namespace

TEST_F(LogCommands, ARunningGameOrServerHasNoLastErrorYet) {
    // The last record is a handled update check: the failure of a run that ended, none while
    // the run tracking or the server registry says the game or the server runs yet.
    const std::string check =
        "[12:00:01 INFO]: Starting minecraft server version 1.21.1\n"
        "[12:00:09 INFO]: Done (7.912s)! For help, type \"help\"\n"
        "[12:00:10 ERROR]: [Updater] Could not check for updates\n"
        "java.net.UnknownHostException: api.updates.example.org\n";
    log("game-" + id + "-run.log", check);
    EXPECT_EQ(diagnose(id)["findings"][0]["id"], "network");
    {
        std::lock_guard lock(core->running_games.mutex);
        core->running_games.value["run"] = id;
    }
    EXPECT_EQ(diagnose(id)["findings"][0]["id"], "unknown");
    {
        std::lock_guard lock(core->running_games.mutex);
        core->running_games.value.clear();
    }

    const storage::LocalServer server = add_server();
    varuno::testing::write_file(root / "servers" / server.id / "launcher-server.log", check);
    const auto diagnose_server = [&] {
        const auto reply =
            varuno::testing::call_command(dispatcher, "diagnose_server", {{"id", server.id}});
        EXPECT_TRUE(reply.ok) << reply.json;
        return json::parse(reply.json)["findings"][0]["id"];
    };
    // The live console holds the same lines.
    for (const auto line : base::split_at(check, '\n'))
        if (!line.empty()) core->servers.push_console_line(server.id, std::string(line));
    EXPECT_EQ(diagnose_server(), "network");
    core->servers.set_server_state(server.id, "running");
    EXPECT_EQ(diagnose_server(), "unknown");
    // A start still queued or installing has begun no session: the last one has ended.
    for (const char* state : {"queued", "installing", "stopped"}) {
        core->servers.set_server_state(server.id, state);
        EXPECT_EQ(diagnose_server(), "network") << state;
    }
    // The new start cleared the console, which then holds its state line alone.
    core->servers.clear_console(server.id);
    core->servers.set_server_state(server.id, "installing");
    EXPECT_EQ(diagnose_server(), "network");
}
