// Dedicated servers started through Core against a Java stand-in server: the start job, the
// ready line, console and log lines, commands, stop, exit codes, the save-and-restart, and a
// server found again after its launcher was killed.
#include "app/server_start_fixture.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;
using vt::eventually;
using vt::free_port;
using vt::kGoneAddress;
using vt::kStateLine;

namespace {

struct ServerRun : vt::ServerStart {
    // The launcher of server_driver for `s`, killing itself at `step` unless it is "-".
    Result<platform::ChildProcess> run_driver(const fs::path& root, const servers::LocalServer& s,
                                              std::string step) const {
        platform::ProcessSpec spec;
        spec.program = VARUNO_SERVER_DRIVER;
        spec.args = {root.string(), s.id, fakes::test_pki().ca_file.string(),
                     std::to_string(fake.port()), std::move(step)};
        for (const std::string& host : fakes::test_pki().hosts) spec.args.push_back(host);
        spec.in = platform::Stdio::null;
        return platform::ChildProcess::spawn(spec);
    }
    // The processes working in a server folder: none once nothing of its server runs.
    static std::vector<pid_t> working_in(const fs::path& server_folder) {
        std::vector<pid_t> found;
        for (pid_t pid : platform::list_process_ids()) {
            auto cwd = platform::process_working_directory(pid);
            std::error_code ec;
            if (cwd && fs::equivalent(*cwd, server_folder, ec)) found.push_back(pid);
        }
        return found;
    }
    // A launcher that starts `s` and is killed just after the server process started.
    ::testing::AssertionResult kill_launcher_as_it_starts(const fs::path& root,
                                                          const servers::LocalServer& s) const {
        auto driver = run_driver(root, s, std::string(app::kServerSpawnedStep));
        if (!driver) return ::testing::AssertionFailure() << driver.error().message;
        std::string said;
        char c;
        while (::read(driver->stderr_pipe().get(), &c, 1) == 1) said += c;
        auto status = driver->wait();
        if (!status || !status->signalled)
            return ::testing::AssertionFailure() << "the driver ended by itself: " << said;
        // Read from /proc while the machine may be busy: a moment's miss is looked at again.
        std::size_t working = 0;
        if (!eventually([&] { return (working = working_in(root / "servers" / s.id).size()) == 1; },
                        std::chrono::seconds(5)))
            return ::testing::AssertionFailure()
                   << "the server did not start: " << working << " processes work in its folder";
        return ::testing::AssertionSuccess();
    }
    // `s` with `rules` in its plan and an earlier run's ready line in its own log, started by a
    // launcher killed just after the server process started.
    ::testing::AssertionResult kill_launcher_after_an_earlier_ready(const servers::LocalServer& s,
                                                                    const std::string& rules) {
        plan(s, rules);
        const fs::path own_log = folder(s) / servers::kServerOwnLog;
        fs::create_directories(own_log.parent_path());
        vt::write_file(own_log,
                       "[11:00:00] [Server thread/INFO]: Done (9.000s)! For help, type \"help\"\n");
        fs::last_write_time(own_log, fs::file_time_type::clock::now() - std::chrono::hours(1));
        const fs::path root = core->data_root();
        vt::release_and_wait(core);
        return kill_launcher_as_it_starts(root, s);
    }
    // The id of the job of `s`'s start, given back with it when it was found again; empty if none.
    std::string start_job(const servers::LocalServer& s) const {
        std::string id;
        for (const downloads::Job& listed : core->downloads->list_jobs())
            if (listed.instance_id == "server:" + s.id) id = listed.id;
        return id;
    }
};

TEST_F(ServerRun, AVanillaServerRunsOnItsReadyLineAndStopsOnStop) {
    const servers::LocalServer s = create(free_port(), "127.0.0.1", 768);
    const std::string job_id = start(s);
    ASSERT_TRUE(reaches(s, "running")) << ::testing::PrintToString(console(s));
    EXPECT_TRUE(eventually([&] { return job(job_id) && job(job_id)->status == "completed"; }));
    EXPECT_EQ(job(job_id)->phase, "server_starting");

    // The console began empty with the installing line; the ready line follows its state line.
    const auto lines = console(s);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), std::string(kStateLine) + "installing");
    const auto running = std::find(lines.begin(), lines.end(), std::string(kStateLine) + "running");
    ASSERT_NE(running, lines.end());
    ASSERT_NE(running + 1, lines.end());
    EXPECT_EQ(*(running + 1),
              "[12:00:00] [Server thread/INFO]: Done (1.234s)! For help, type \"help\"");

    // The command line as the server saw it.
    const std::string run = vt::read_file(folder(s) / "fake-server-run.txt");
    for (const char* arg :
         {"arg=-Xms512M\n", "arg=-Xmx768M\n", "arg=-jar\n", "arg=server.jar\n", "arg=nogui\n"})
        EXPECT_NE(run.find(arg), std::string::npos) << arg << run;
    EXPECT_EQ(run.find("terminal"), std::string::npos);

    // A second start is refused while it runs.
    auto again = app::start_server(core, s.id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, app::sentence::server_already_running);

    ASSERT_TRUE(send(s, " stop "));
    ASSERT_TRUE(reaches(s, "stopped"));
    EXPECT_TRUE(console_has(s, std::string(kStateLine) + "stopping"));
    EXPECT_EQ(job(job_id)->phase, "server_exited");
    EXPECT_EQ(job(job_id)->status, "completed");
    EXPECT_EQ(job(job_id)->message, servers::sentence::clean_exit);
    EXPECT_EQ(vt::read_file(folder(s) / "world/level.dat"), "saved on stop");
    EXPECT_NE(vt::read_file(folder(s) / "launcher-server.log")
                  .find("\n[Varuno server session " + job_id + "]\n"),
              std::string::npos);
    // Its input is gone with it.
    auto late = send(s, "list");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, servers::sentence::not_ready);
}

// The server's Java is asked in the server's folder: a version manager's relaying shim among the
// runtimes answers by the pin of the folder it starts in (17 there, 25 elsewhere), so it is the
// Java chosen, and the server runs on the Java that folder gets.
TEST_F(ServerRun, TheServersJavaIsAskedInTheServersFolder) {
    const fs::path versions = dir / "versions", setting = dir / "setting", runs = dir / "runs-17";
    vt::write_noting_java(versions / "17" / "bin" / "java", runs);
    vt::write_stand_in_elf(versions / "25" / "bin" / "java",
                           "--\n    java.home = x\n    java.version = 25.0.1\n    os.arch = amd64\n");
    vt::write_file(setting, (versions / "25" / "bin" / "java").string() + "\n");
    ASSERT_TRUE(vt::compile_java_shim(core->data_root() / "runtimes" / "shim" / "bin" / "java", setting,
                                      {true, versions}));
    const servers::LocalServer s = create();
    vt::write_file(folder(s) / ".java-version", "17\n");
    start(s);
    ASSERT_TRUE(reaches(s, "running"));
    EXPECT_NE(vt::read_file(runs).find("-jar server.jar nogui"), std::string::npos) << vt::read_file(runs);
    ASSERT_TRUE(send(s, "stop"));
    ASSERT_TRUE(reaches(s, "stopped"));
}

TEST_F(ServerRun, ConsoleAndLogKeepTheirLineRules) {
    const servers::LocalServer s = create();
    start(s);
    ASSERT_TRUE(reaches(s, "running"));
    ASSERT_TRUE(send(s, "crlf windows line"));
    ASSERT_TRUE(send(s, "badutf8"));
    ASSERT_TRUE(send(s, "ansi coloured"));
    ASSERT_TRUE(send(s, "long 70000"));
    ASSERT_TRUE(send(s, "err on standard error"));
    ASSERT_TRUE(shows(s, "on standard error"));
    EXPECT_TRUE(console_has(s, "[12:00:00] [Server thread/INFO]: windows line"));
    EXPECT_TRUE(console_has(s, "bad\xEF\xBF\xBD"));
    EXPECT_TRUE(console_has(s, "\x1b[32m[12:00:00] [Server thread/INFO]: coloured\x1b[0m"));
    EXPECT_TRUE(console_has(s, std::string(platform::kChildLineLimit, 'z')));
    EXPECT_TRUE(console_has(s, std::string(70000 - platform::kChildLineLimit, 'z')));
    // A partial last line still lands when the server ends.
    ASSERT_TRUE(send(s, "partial no line end"));
    ASSERT_TRUE(send(s, "exit 0"));
    ASSERT_TRUE(reaches(s, "stopped"));
    EXPECT_TRUE(eventually([&] { return console_has(s, "no line end"); }));
    const std::string log = vt::read_file(folder(s) / "launcher-server.log");
    EXPECT_NE(log.find("[12:00:00] [Server thread/INFO]: windows line\r\n"), std::string::npos);
    EXPECT_NE(log.find("no line end"), std::string::npos);
}

// "Done (" counts only as the server's own ready line while it starts.
TEST_F(ServerRun, AReadyLineCountsOnlyWhileStarting) {
    const servers::LocalServer s = create();
    start(s);
    ASSERT_TRUE(reaches(s, "running"));
    ASSERT_TRUE(send(s, "hang"));
    ASSERT_TRUE(send(s, "stop"));
    ASSERT_TRUE(shows(s, "[12:00:00] [Server thread/INFO]: stop ignored"));
    ASSERT_EQ(state(s), "stopping");
    ASSERT_TRUE(
        send(s, "say-raw [12:00:01] [Server thread/INFO]: Done (0.5s)! For help, type \"help\""));
    ASSERT_TRUE(send(s, "say-raw [Server thread/INFO]: <Alex> Done (now)"));
    ASSERT_TRUE(shows(s, "[Server thread/INFO]: <Alex> Done (now)"));
    EXPECT_EQ(state(s), "stopping");
    EXPECT_TRUE(servers::is_ready_line("[15:00:00 INFO]: Done (3.1s)! For help, type \"help\""));
    EXPECT_TRUE(
        servers::is_ready_line("[15:00:00] [Server thread/INFO] [minecraft/DedicatedServer]: Done "
                               "(9.0s)! For help, type \"help\""));
    EXPECT_FALSE(servers::is_ready_line("<Alex> Done (joke)"));
}

// The job, and for a crash the console after its state line, say how the server ended.
TEST_F(ServerRun, ExitCodesGiveStoppedAndFailed) {
    const std::string crashed = "서버가 비정상 종료되었습니다 (종료 코드 3). 서버 콘솔을 확인해 주세요.";
    for (const int code : {0, 3}) {
        const servers::LocalServer s = create();
        const std::string job_id = start(s);
        ASSERT_TRUE(reaches(s, "running"));
        ASSERT_TRUE(send(s, "exit " + std::to_string(code)));
        ASSERT_TRUE(reaches(s, code == 0 ? "stopped" : "failed"));
        ASSERT_TRUE(eventually([&] { return job(job_id)->phase == "server_exited"; }));
        EXPECT_EQ(job(job_id)->status, code == 0 ? "completed" : "failed");
        EXPECT_EQ(job(job_id)->message, code == 0 ? std::string(servers::sentence::clean_exit) : crashed);
        std::vector<std::string> tail;
        ASSERT_TRUE(eventually([&] {
            const auto lines = console(s);
            tail.assign(lines.end() - std::min<std::ptrdiff_t>(2, std::ssize(lines)), lines.end());
            return code == 0 ? tail.back() == std::string(kStateLine) + "stopped" : tail.back() == crashed;
        })) << tail.back();
        if (code != 0) {
            EXPECT_EQ(tail.front(), std::string(kStateLine) + "failed");
        }
    }
}

TEST(ServerExit, TheSentenceCarriesTheExitCode) {
    using platform::ExitStatus;
    const struct {
        Result<ExitStatus> status;
        bool clean;
        std::string sentence;
    } cases[] = {
        {ExitStatus{}, true, "서버를 정상 종료했습니다."},
        {ExitStatus{.code = 1}, false, "서버가 비정상 종료되었습니다 (종료 코드 1). 서버 콘솔을 확인해 주세요."},
        {ExitStatus{.signalled = true, .signal = 9}, false,
         "서버가 비정상 종료되었습니다 (종료 코드 137). 서버 콘솔을 확인해 주세요."},
        {std::unexpected(Failure("wait")), false, "서버가 비정상 종료되었습니다. 서버 콘솔을 확인해 주세요."},
    };
    for (const auto& c : cases) {
        const servers::ServerExit end = servers::classify_server_exit(c.status);
        EXPECT_EQ(end.clean, c.clean) << c.sentence;
        EXPECT_EQ(end.sentence, c.sentence);
    }
}

TEST_F(ServerRun, AnAddressThatCannotBeBoundFailsTheStart) {
    // A port in use, and an address that is no longer this PC's.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t port = ntohs(address.sin_port);
    const servers::LocalServer busy = create(port);
    const std::string job_id = start(busy);
    const std::string sentence = "127.0.0.1:" + std::to_string(port) +
                                 " 포트를 사용할 수 없습니다. 다른 포트를 선택해 주세요.";
    ASSERT_TRUE(reaches(busy, "failed"));
    ASSERT_TRUE(eventually([&] { return job(job_id)->status == "failed"; }));
    EXPECT_EQ(job(job_id)->message, sentence);
    EXPECT_TRUE(eventually([&] { return console(busy).back() == sentence; }));
    ::close(taken);

    const servers::LocalServer gone = create(free_port(), kGoneAddress);
    start(gone);
    ASSERT_TRUE(reaches(gone, "failed"));
    EXPECT_TRUE(eventually([&] {
        return console(gone).back() ==
               std::string(kGoneAddress) + ":" + std::to_string(gone.port) +
                   " 주소가 이 PC에 없습니다. 서버 설정에서 이 PC의 주소를 다시 선택해 주세요.";
    })) << console(gone).back();
}

TEST_F(ServerRun, ServerCommandLimits) {
    const servers::LocalServer s = create();
    auto early = send(s, "list");
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().message, servers::sentence::not_ready);
    start(s);
    ASSERT_TRUE(reaches(s, "running"));
    EXPECT_TRUE(send(s, "say-raw " + std::string(2048 - 8, 'q')));
    ASSERT_TRUE(shows(s, std::string(2048 - 8, 'q')));
    for (const std::string& refused : {"say-raw " + std::string(2049 - 8, 'q'), std::string("a\nb"),
                                       std::string("a\rb"), std::string("a\0b", 3)}) {
        auto sent = send(s, refused);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().message, servers::sentence::one_line);
    }
    EXPECT_TRUE(send(s, ""));
    ASSERT_TRUE(send(s, "STOP"));
    ASSERT_TRUE(shows(s, "[12:00:00] [Server thread/INFO]: Unknown command: STOP"));
    EXPECT_EQ(state(s), "running");
}

TEST_F(ServerRun, RestartStartsAgainAfterTheStop) {
    const servers::LocalServer s = create();
    const std::string first = start(s);
    ASSERT_TRUE(reaches(s, "running"));
    ASSERT_TRUE(app::restart_server(core, s.id));
    EXPECT_TRUE(eventually([&] {
        auto jobs = core->downloads->list_jobs();
        return std::any_of(jobs.begin(), jobs.end(), [&](const downloads::Job& j) {
            return j.instance_id == "server:" + s.id && j.id != first;
        });
    }));
    ASSERT_TRUE(reaches(s, "running"));
    EXPECT_EQ(vt::read_file(folder(s) / "world/level.dat"), "saved on stop");
    // Refused while it is not running or already restarting.
    ASSERT_TRUE(send(s, "hang"));
    ASSERT_TRUE(app::restart_server(core, s.id, std::chrono::seconds(1)));
    auto second = app::restart_server(core, s.id);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, servers::kNotRestartableSentence);
    // The server ignores the stop: the wait runs out and the server is left running.
    ASSERT_TRUE(shows(s, app::sentence::restart_timed_out));
    EXPECT_FALSE(core->servers.restarting(s.id));
    EXPECT_EQ(state(s), "stopping");
}

// Only the user's own "stop" withdraws a restart; the restart's "stop" does not.
TEST_F(ServerRun, AUserStopCancelsARestart) {
    const servers::LocalServer s = create();
    const std::string first = start(s);
    ASSERT_TRUE(reaches(s, "running"));
    ASSERT_TRUE(send(s, "hang"));
    ASSERT_TRUE(app::restart_server(core, s.id));
    ASSERT_TRUE(shows(s, "[12:00:00] [Server thread/INFO]: stop ignored"));
    EXPECT_TRUE(core->servers.restarting(s.id));
    ASSERT_TRUE(send(s, "stop"));
    EXPECT_FALSE(core->servers.restarting(s.id));
    ASSERT_TRUE(send(s, "exit 0"));
    ASSERT_TRUE(reaches(s, "stopped"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(state(s), "stopped");
    const auto lines = console(s);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), std::string(app::sentence::restart_unconfirmed)), 0);
    EXPECT_EQ(lines.back(), std::string(kStateLine) + "stopped");
}

TEST_F(ServerRun, PlayersThroughTheServersOwnCommandsAndFiles) {
    const servers::LocalServer s = create();
    auto early = app::server_players(core, s.id, true);
    ASSERT_TRUE(early) << early.error().message;
    EXPECT_EQ(early->online_notice, servers::sentence::online_not_running);
    auto refused = app::manage_server_player(core, s.id, "grant_op", "Alex", "", true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, servers::sentence::manage_not_running);

    plan(s, "online=Alex,Steve\n");
    start(s);
    ASSERT_TRUE(reaches(s, "running"));
    ASSERT_TRUE(app::manage_server_player(core, s.id, "grant_op", "Alex", "", true));
    ASSERT_TRUE(app::manage_server_player(core, s.id, "ban", "Bob", " griefing ", true));
    ASSERT_TRUE(app::manage_server_player(core, s.id, "ban_ip", "2001:DB8::1", "", true));
    ASSERT_TRUE(shows(s, "[12:00:00] [Server thread/INFO]: Changed banned-ips"));
    auto players = app::server_players(core, s.id, true);
    ASSERT_TRUE(players) << players.error().message;
    EXPECT_EQ(players->online, (std::vector<std::string>{"Alex", "Steve"}));
    EXPECT_FALSE(players->online_notice);
    ASSERT_EQ(players->operators.size(), 1u);
    EXPECT_EQ(players->operators[0].name, "Alex");
    ASSERT_EQ(players->banned.size(), 1u);
    EXPECT_EQ(players->banned[0].reason, "griefing");
    ASSERT_EQ(players->banned_ips.size(), 1u);
    EXPECT_EQ(players->banned_ips[0].ip, "2001:db8::1");
}

TEST_F(ServerRun, ConnectionDiagnosisOnLoopback) {
    const servers::LocalServer s = create();
    auto free = app::diagnose_server_connection(core, s.id);
    ASSERT_TRUE(free) << free.error().message;
    EXPECT_EQ(free->scope, "loopback");
    EXPECT_EQ(free->port_state, "free");
    EXPECT_FALSE(free->tcp_responding);
    EXPECT_FALSE(free->launcher_running);
    EXPECT_EQ(free->notices.size(), 2u);
    EXPECT_TRUE(
        record::write(*free).find(
            R"("tcp_responding":null,"launcher_running":false,"profiles":[],"gateways":[])") !=
        std::string::npos);

    start(s);
    ASSERT_TRUE(reaches(s, "running"));
    auto managed = app::diagnose_server_connection(core, s.id);
    ASSERT_TRUE(managed);
    EXPECT_EQ(managed->port_state, "managed_pending");
    EXPECT_TRUE(managed->launcher_running);
    EXPECT_EQ(managed->tcp_responding, true);

    // Another server record on the same port, which the launcher does not run.
    const servers::LocalServer other = create(s.port);
    auto in_use = app::diagnose_server_connection(core, other.id);
    ASSERT_TRUE(in_use);
    EXPECT_EQ(in_use->port_state, "in_use");
    EXPECT_EQ(in_use->tcp_responding, true);
    EXPECT_FALSE(app::diagnose_server_connection(core, "0f8fad5b-d9cb-469f-a165-70867728950e"));

    EXPECT_EQ(servers::address_scope("192.168.0.10", {"192.168.0.10"}), "lan");
    EXPECT_EQ(servers::address_scope("172.31.0.1", {"172.31.0.1"}), "lan");
    EXPECT_EQ(servers::address_scope("172.32.0.1", {"172.32.0.1"}), "stale");
    EXPECT_EQ(servers::address_scope("192.168.0.11", {"192.168.0.10"}), "stale");
}

// A server whose input closed: the write fails with the system's text and the launcher lives on.
TEST_F(ServerRun, AWriteToAClosedInputFails) {
    const servers::LocalServer s = create();
    start(s);
    ASSERT_TRUE(reaches(s, "running"));
    ASSERT_TRUE(send(s, "closein"));
    ASSERT_TRUE(shows(s, "[12:00:00] [Server thread/INFO]: input closed"));
    // A "stop" that could not be written leaves the state as it was.
    auto sent = send(s, "stop");
    ASSERT_FALSE(sent);
    EXPECT_FALSE(sent.error().message.empty());
    EXPECT_EQ(state(s), "running");
    ::kill(std::stoi(vt::read_file(folder(s) / "fake-server-run.txt").substr(4)), SIGKILL);
    EXPECT_TRUE(reaches(s, "failed"));
}

// A launcher gone while its server runs (its server outlives it): the next one finds the server
// running from its marker, refuses a backup and a second start, and stops it on request with
// SIGTERM.
TEST_F(ServerRun, AServerOutlivesItsLauncherAndIsFoundAgain) {
    const servers::LocalServer s = create();
    start(s);
    ASSERT_TRUE(reaches(s, "running"));
    ASSERT_TRUE(fs::exists(folder(s) / servers::kServerMarkerName));
    const fs::path root = core->data_root();
    vt::release_and_wait(core);

    reopen(root);
    EXPECT_TRUE(core->servers.any_server_active());
    ASSERT_TRUE(reaches(s, "running"));
    EXPECT_EQ(console(s), std::vector<std::string>{std::string(kStateLine) + "running"});
    auto backup = app::ensure_storage_idle(*core);
    ASSERT_FALSE(backup);
    EXPECT_EQ(backup.error().message, app::sentence::storage_busy);
    auto again = app::start_server(core, s.id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, app::sentence::server_already_running);
    auto other = send(s, "list");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message, servers::sentence::not_ready);

    ASSERT_TRUE(send(s, "stop"));
    EXPECT_TRUE(reaches(s, "stopped"));
    EXPECT_EQ(vt::read_file(folder(s) / "world/level.dat"), "saved on SIGTERM");
    EXPECT_FALSE(fs::exists(folder(s) / servers::kServerMarkerName));

    // A marker whose process is gone is stale: removed, and the server has no state.
    vt::write_file(folder(s) / servers::kServerMarkerName, R"({"pid":1,"start_time":12345})");
    vt::release_and_wait(core);
    app::CoreOptions fresh;
    fresh.http = fake.client_options();
    core = app::Core::create(root, std::move(fresh)).value();
    EXPECT_FALSE(state(s));
    EXPECT_FALSE(fs::exists(folder(s) / servers::kServerMarkerName));
}

// Cancelled while it waits for its turn: the start ends at its next checkpoint, nothing runs.
TEST_F(ServerRun, AStartCancelledWhileWaitingRunsNothing) {
    const servers::LocalServer s = create();
    auto held = core->data_work_lock->try_acquire();
    ASSERT_TRUE(held);
    const std::string job_id = start(s);
    EXPECT_EQ(state(s), "queued");
    ASSERT_TRUE(core->downloads->control_job_body(job_id, "cancel"));
    // Called off by the player: the server is stopped, not failed, and the job says why.
    ASSERT_TRUE(reaches(s, "stopped"));
    ASSERT_TRUE(eventually([&] { return !downloads::is_active_status(job(job_id)->status); }));
    EXPECT_EQ(job(job_id)->status, "cancelled");
    EXPECT_EQ(job(job_id)->message, "작업이 취소되었습니다.");
    EXPECT_TRUE(eventually([&] {
        const auto lines = console(s);
        return lines.size() >= 2 && lines.back() == "작업이 취소되었습니다." &&
               lines[lines.size() - 2] == std::string(kStateLine) + "stopped";
    })) << console(s).back();
    EXPECT_FALSE(fs::exists(folder(s) / "fake-server-run.txt"));
    EXPECT_FALSE(fs::exists(folder(s) / servers::kServerMarkerName));
    // Once the turn is free, a new start runs.
    held.reset();
    start(s);
    EXPECT_TRUE(reaches(s, "running"));
}

// A silent metadata host: the start is at work, not queued; once the host has said nothing for
// a few seconds its line says it waits for the server, and the start still cancels.
TEST_F(ServerRun, ASilentMetadataHostShowsTheWaitAndTheStartCancels) {
    vt::release_and_wait(core);
    auto clock = std::make_shared<base::FakeClock>();
    app::CoreOptions options;
    options.http = fake.client_options();
    options.http.clock = clock;
    core = app::Core::create(dir / "root", std::move(options)).value();
    fake.silence(std::string(minecraft::kVersionManifestUrl));
    const servers::LocalServer s = create();
    const std::string job_id = start(s);
    ASSERT_TRUE(fake.wait_stalled(1));
    EXPECT_EQ(job(job_id)->phase, "metadata");
    EXPECT_EQ(job(job_id)->status, "running");
    EXPECT_EQ(job(job_id)->message, "서버 버전 정보 확인 중");
    clock->advance(downloads::kQuietHostAfter + std::chrono::seconds(1));
    EXPECT_TRUE(eventually([&] { return job(job_id)->message == "서버 응답을 기다리는 중입니다"; }))
        << job(job_id)->message;
    ASSERT_TRUE(core->downloads->control_job_body(job_id, "cancel"));
    ASSERT_TRUE(eventually([&] { return !downloads::is_active_status(job(job_id)->status); }));
    EXPECT_EQ(job(job_id)->status, "cancelled");
    EXPECT_EQ(job(job_id)->message, "작업이 취소되었습니다.");
    EXPECT_TRUE(reaches(s, "stopped"));
}

TEST_F(ServerRun, AServerThatDoesNotAnswerListGivesTheNoAnswerNotice) {
    const servers::LocalServer s = create();
    plan(s, "online=Alex\nlist=silent\n");
    start(s);
    ASSERT_TRUE(reaches(s, "running"));
    auto players = app::server_players(core, s.id, true, std::chrono::milliseconds(300));
    ASSERT_TRUE(players) << players.error().message;
    EXPECT_FALSE(players->online);
    EXPECT_EQ(players->online_notice, servers::sentence::online_no_answer);
}

// A restart waiting for a server that ignores its stop holds no launcher: the launcher closes,
// and the wait ends with it.
TEST_F(ServerRun, ARestartWaitDoesNotKeepTheLauncherAlive) {
    const servers::LocalServer s = create();
    start(s);
    ASSERT_TRUE(reaches(s, "running"));
    ASSERT_TRUE(send(s, "hang"));
    ASSERT_TRUE(app::restart_server(core, s.id, std::chrono::minutes(5)));
    ASSERT_TRUE(shows(s, "[12:00:00] [Server thread/INFO]: stop ignored"));
    const pid_t server = std::stoi(vt::read_file(folder(s) / "fake-server-run.txt").substr(4));
    const fs::path root = core->data_root();
    std::weak_ptr<app::Core> watch = core;
    vt::release_and_wait(core);
    EXPECT_TRUE(watch.expired());

    ::kill(server, SIGKILL);
    app::CoreOptions options;
    options.http = fake.client_options();
    EXPECT_TRUE(eventually([&] { return ::kill(server, 0) != 0; }));
    core = app::Core::create(root, std::move(options)).value();
}

// A launcher killed with SIGKILL while its server runs: the server lives on in its own session,
// and the next launcher finds it running, refuses a backup and a second start, and stops it on
// request.
TEST_F(ServerRun, AServerOfAKilledLauncherIsFoundAgain) {
    const servers::LocalServer s = create();
    const fs::path root = core->data_root();
    vt::release_and_wait(core);

    auto driver = run_driver(root, s, "-");
    ASSERT_TRUE(driver) << driver.error().message;
    std::string line;
    char c;
    while (::read(driver->stdout_pipe().get(), &c, 1) == 1 && c != '\n') line += c;
    std::string said;
    if (line.empty())
        while (::read(driver->stderr_pipe().get(), &c, 1) == 1 && c != '\n') said += c;
    driver->kill_group();
    auto status = driver->wait();
    ASSERT_EQ(line.size(), 36u) << "the driver's server never ran: " << said;
    EXPECT_TRUE(status && status->signalled) << "the driver ended by itself";
    const pid_t server =
        std::stoi(vt::read_file(root / "servers" / s.id / "fake-server-run.txt").substr(4));
    EXPECT_EQ(::kill(server, 0), 0) << "the server went with its launcher";

    reopen(root);
    EXPECT_TRUE(core->servers.any_server_active());
    ASSERT_TRUE(reaches(s, "running"));
    auto backup = app::ensure_storage_idle(*core);
    ASSERT_FALSE(backup);
    EXPECT_EQ(backup.error().message, app::sentence::storage_busy);
    auto again = app::start_server(core, s.id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, app::sentence::server_already_running);

    ASSERT_TRUE(send(s, "stop"));
    EXPECT_TRUE(reaches(s, "stopped"));
    EXPECT_EQ(vt::read_file(folder(s) / "world/level.dat"), "saved on SIGTERM");
    EXPECT_FALSE(fs::exists(folder(s) / servers::kServerMarkerName));
}

}  // namespace

namespace {

// A launcher killed between the start of its server and the marker with its pid: the next one
// still finds the server from the marker written before the start, and stops it on request.
TEST_F(ServerRun, AServerStartedJustBeforeItsLauncherWasKilledIsFoundAgain) {
    const servers::LocalServer s = create();
    const fs::path root = core->data_root();
    vt::release_and_wait(core);

    ASSERT_TRUE(kill_launcher_as_it_starts(root, s));

    reopen(root);
    ASSERT_TRUE(core->servers.any_server_active()) << "the server was not found";
    ASSERT_TRUE(reaches(s, "running"));
    ASSERT_TRUE(send(s, "stop"));
    EXPECT_TRUE(reaches(s, "stopped"));
    EXPECT_TRUE(eventually([&] { return working_in(folder(s)).empty(); }));
    EXPECT_FALSE(fs::exists(folder(s) / servers::kServerMarkerName));
}

// A marker that cannot be written, before the start or once the pid is known, fails the start
// with its sentence and leaves no server running.
TEST_F(ServerRun, AMarkerThatCannotBeWrittenFailsTheStartAndStopsTheServer) {
    const fs::path root = core->data_root();
    vt::release_and_wait(core);
    // A folder with content in the marker's place: no write can replace it.
    auto block = [](const fs::path& server_folder) {
        const fs::path marker = server_folder / servers::kServerMarkerName;
        fs::remove(marker);
        fs::create_directories(marker);
        vt::write_file(marker / "held", "x");
    };
    for (const bool before_start : {true, false}) {
        SCOPED_TRACE(before_start ? "before the start" : "after the start");
        app::CoreOptions options;
        options.http = fake.client_options();
        if (!before_start)
            options.on_step = [block](std::string_view at, const fs::path& subject) {
                if (at == app::kServerSpawnedStep) block(subject);
            };
        core = app::Core::create(root, std::move(options)).value();
        const servers::LocalServer s = create();
        if (before_start) block(folder(s));
        start(s);
        ASSERT_TRUE(reaches(s, "failed"));
        EXPECT_TRUE(console_has(s, app::sentence::server_marker_failed))
            << ::testing::PrintToString(console(s));
        EXPECT_TRUE(eventually([&] { return working_in(folder(s)).empty(); }));
        fs::remove_all(folder(s) / servers::kServerMarkerName);
        vt::release_and_wait(core);
    }
}

// A server found again is starting until its own log shows this run's ready line: an earlier
// run's line there does not count, whether the software begins its log anew (the old one moved
// aside or rolled into a compressed file) or appends to it. An end the launcher did not ask for
// is a failure whose exit code is unknown.
TEST_F(ServerRun, AServerFoundAgainRunsOnlyOnceItsOwnLogShowsThisRunReady) {
    for (const char* log_rule : {"", "log=append\n", "log=gz\n"}) {
        SCOPED_TRACE(*log_rule ? log_rule : "begun anew");
        const servers::LocalServer s = create();
        const fs::path own_log = folder(s) / servers::kServerOwnLog;
        const fs::path root = core->data_root();
        ASSERT_TRUE(
            kill_launcher_after_an_earlier_ready(s, std::string(log_rule) + "ready_after=go\n"));

        reopen(root);
        EXPECT_EQ(state(s), "starting");
        ASSERT_TRUE(eventually([&] {
            return vt::read_file(own_log).find("Starting minecraft server") != std::string::npos;
        }));
        std::this_thread::sleep_for(3 * servers::kAdoptedLogPoll);
        EXPECT_EQ(state(s), "starting");
        vt::write_file(folder(s) / "go", "");
        ASSERT_TRUE(reaches(s, "running"));

        const pid_t server = std::stoi(vt::read_file(folder(s) / "fake-server-run.txt").substr(4));
        ASSERT_EQ(::kill(server, SIGKILL), 0);
        ASSERT_TRUE(reaches(s, "failed"));
        EXPECT_EQ(console(s).back(), servers::sentence::adopted_exit_unknown);
        EXPECT_FALSE(fs::exists(folder(s) / servers::kServerMarkerName));
    }
}

}  // namespace

namespace {

// A server found again after its logger rolled its log over: this run's ready line is only in
// the compressed file, and the earlier run's one, rolled into another at the start, does not
// count. The start's job runs again, and a crash ends it failed with the sentence that the exit
// code is unknown.
TEST_F(ServerRun, AServerFoundAgainAfterItsLogRolledOverRunsAndItsJobTellsTheCrash) {
    const servers::LocalServer s = create();
    const fs::path own_log = folder(s) / servers::kServerOwnLog;
    const fs::path root = core->data_root();
    ASSERT_TRUE(kill_launcher_after_an_earlier_ready(s, "log=gz\nroll_on=roll\n"));
    ASSERT_TRUE(eventually(
        [&] { return vt::read_file(own_log).find("Done (1.234s)") != std::string::npos; }));
    vt::write_file(own_log.parent_path().parent_path() / "roll", "");
    ASSERT_TRUE(eventually(
        [&] { return vt::read_file(own_log).find("after the roll") != std::string::npos; }));
    ASSERT_EQ(vt::read_file(own_log).find("Done ("), std::string::npos);

    reopen(root);
    ASSERT_TRUE(reaches(s, "running"));
    const std::string job_id = start_job(s);
    ASSERT_FALSE(job_id.empty()) << "the start's job was not given back";
    EXPECT_EQ(job(job_id)->status, "completed");
    EXPECT_EQ(job(job_id)->phase, "server_starting");
    EXPECT_EQ(job(job_id)->message, downloads::message::server_restored);

    const pid_t server = std::stoi(vt::read_file(folder(s) / "fake-server-run.txt").substr(4));
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(reaches(s, "failed"));
    EXPECT_EQ(job(job_id)->status, "failed");
    EXPECT_EQ(job(job_id)->phase, "server_exited");
    EXPECT_EQ(job(job_id)->message, servers::sentence::adopted_exit_unknown);
}

}  // namespace

namespace {

// A server found again that ends by itself after its own stop lines (an operator's /stop in the
// game) is stopped, as one the launcher started is on its exit code 0, whatever prefix its
// logger writes; a player only saying those words is no stop, and its end stays a failure.
TEST_F(ServerRun, AServerFoundAgainThatObeysAStopInTheGameIsStopped) {
    struct Row {
        const char* what;
        std::string rules;
        std::string state;
    };
    const std::vector<Row> rows = {
        {"the game's own lines", "", "stopped"},
        {"another logger's prefix", "prefix=[12:00:00 INFO]: \n", "stopped"},
        {"a player saying them", "stop_lines=chat\n", "failed"},
        {"the stop that ends a crash", "stop_lines=crash\n", "failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const servers::LocalServer s = create();
        const fs::path root = core->data_root();
        ASSERT_TRUE(kill_launcher_after_an_earlier_ready(s, row.rules + "stop_on=stop-now\n"));

        reopen(root);
        ASSERT_TRUE(reaches(s, "running"));
        const std::string job_id = start_job(s);
        ASSERT_FALSE(job_id.empty()) << "the start's job was not given back";
        vt::write_file(folder(s) / "stop-now", "");
        ASSERT_TRUE(reaches(s, row.state));
        const bool stopped = row.state == "stopped";
        EXPECT_EQ(job(job_id)->status, stopped ? "completed" : "failed");
        EXPECT_EQ(console_has(s, servers::sentence::adopted_exit_unknown), !stopped)
            << ::testing::PrintToString(console(s));
        EXPECT_FALSE(fs::exists(folder(s) / servers::kServerMarkerName));
    }
}

}  // namespace
