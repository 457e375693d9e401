// The servers view and the backups screens in the real window over a real Core: a Paper server
// created from the official build list (served by the loopback fake), its settings changed and
// saved, a server backup made; an instance backup made, a file changed, the backup restored with
// its protection copy, and the automatic policy saved; a Paper server of the Java stand-in
// started, given a console command, a player opped, its connection and problems diagnosed,
// restarted and stopped.
// Each screen is saved as a PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/server_version.hpp"
#include "downloads/checkpoints.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/java_stand_in.hpp"
#include "instances/lifecycle.hpp"
#include "minecraft/version_manifest.hpp"
#include "minecraft/zip_maker.hpp"
#include "platform/hashing.hpp"
#include "servers/create_server.hpp"
#include "servers/run/server_process.hpp"
#include "servers/server_input.hpp"
#include "servers/server_record.hpp"
#include "servers/server_store.hpp"
#include "servers/service_answers.hpp"
#include "support/free_port.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

using vt::js_text;

const std::string kPaperBuilds = "https://fill.papermc.io/v3/projects/paper/versions/1.21.1/builds";

class ServersWindowTest : public vt::WindowHarness {
  protected:
    app::CoreOptions core_options() override {
        fake.serve(
            kPaperBuilds,
            json::array(
                {vt::paper_build_answer(130, "1.21.1", "STABLE", std::string(64, 'a'), 52'428'800),
                 vt::paper_build_answer(129, "1.21.1", "STABLE", std::string(64, 'b'), 52'000'000)})
                .dump());
        app::CoreOptions options;
        options.http = fake.client_options();
        return options;
    }

    // Ticks the box whose label reads `text`.
    void tick(const std::string& text) {
        ASSERT_EQ(
            eval("const l = Array.from(document.querySelectorAll('label.check-field')).find(l =>"
                 " l.textContent.trim() === " +
                 js_text(text) +
                 "); if (!l) return false; l.querySelector('input').click(); return true;"),
            "true")
            << text;
    }

    bool enabled(const std::string& selector, const std::string& name) {
        return vt::pump_until([&] {
            return eval("const el = Array.from(document.querySelectorAll(" + js_text(selector) +
                        ")).find(e => e.textContent.trim() === " + js_text(name) +
                        "); return !!el && !el.disabled;") == "true";
        });
    }

    // No element's content is wider than its box on the visible screen.
    std::string overflowing() {
        return json::parse(
                   eval("const wide = Array.from(document.querySelectorAll('#content *, "
                        "#management-host *,"
                        " #workspace-actions *')).filter(e => e.scrollWidth > e.clientWidth + 1 &&"
                        " getComputedStyle(e).overflowX === 'visible' && e.clientWidth > 0);"
                        " return wide.map(e => e.className || e.tagName).slice(0, 5).join(', ');"))
            .get<std::string>();
    }

    fakes::FakeHttps fake;
};

// The stand-in server, served as the official server JAR of its game version.
class RunningServerWindowTest : public ServersWindowTest {
  protected:
    void TearDown() override {
        // No stand-in outlives its test.
        if (dispatcher.core()) {
            auto& runs = dispatcher.core()->servers;
            for (const auto& [id, state] : runs.states())
                if (servers::is_active_state(state)) {
                    (void)servers::send_server_command(runs, id, "exit 0");
                    vt::pump_until([&] { return !servers::is_active_state(*runs.state_of(id)); });
                }
        }
        ServersWindowTest::TearDown();
    }

    // The server record of the stand-in's game version, with a player online.
    std::optional<servers::LocalServer> make_server() {
        vt::TempDir classes;
        if (!vt::compile_java_stand_in("server/FakeServer.java", classes.path())) return {};
        const std::string jar = vt::make_zip(
            {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: FakeServer\n"},
             {"FakeServer.class", vt::read_file(classes.path() / "FakeServer.class")}});
        vt::serve_server_version(fake, jar);
        // Paper's stable build, served from its build list like the official one.
        const std::string sha256 = platform::digest_hex(platform::HashKind::sha256, jar);
        fake.serve("https://fill.papermc.io/v3/projects/paper/versions/" +
                       std::string(vt::kServerGame) + "/builds",
                   json::array({vt::paper_build_answer(77, vt::kServerGame, "STABLE", sha256,
                                                       jar.size())})
                       .dump());
        fake.serve("https://fill-data.papermc.io/v1/objects/" + sha256 + "/paper-" +
                       std::string(vt::kServerGame) + "-77.jar",
                   jar);
        servers::ServerInput input = vt::valid_server_input();
        input.name = "주말 테스트 서버";
        input.version = vt::kServerGame;
        input.software = "paper";
        input.software_version = "77";
        input.port = vt::free_port();
        input.memory_mb = 512;
        auto core = dispatcher.core();
        auto made = servers::create_local_server(core->storage, input, core->lan_addresses(),
                                                 std::chrono::system_clock::now());
        EXPECT_TRUE(made) << made.error().message;
        if (!made) return {};
        auto folder = servers::server_dir(core->storage, made->id);
        if (!folder) return {};
        vt::write_file(*folder / "fake-server.properties",
                       "online=Steve\nprefix=[12:00:00 INFO]: \n");
        return *made;
    }
};

// The official metadata host takes the request and says nothing.
class SilentHostServerWindowTest : public ServersWindowTest {
  protected:
    app::CoreOptions core_options() override {
        app::CoreOptions options = ServersWindowTest::core_options();
        options.http.clock = clock;
        fake.silence(std::string(minecraft::kVersionManifestUrl));
        return options;
    }
    void TearDown() override {
        fake.release_stalls();
        ServersWindowTest::TearDown();
    }
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
};

TEST_F(SilentHostServerWindowTest, AStartWaitingForTheHostSaysSoAndCancelsFromTheView) {
    servers::ServerInput input = vt::valid_server_input();
    input.name = "대기 서버";
    input.port = vt::free_port();
    auto core = dispatcher.core();
    auto made = servers::create_local_server(core->storage, input, core->lan_addresses(),
                                             std::chrono::system_clock::now());
    ASSERT_TRUE(made) << made.error().message;
    click("#primary-navigation button", "서버");
    ASSERT_TRUE(shows(".server-detail-heading", "대기 서버"));
    click(".server-run-actions button", "서버 시작");
    ASSERT_TRUE(fake.wait_stalled(1));
    ASSERT_TRUE(shows(".server-install", "서버 버전 정보 확인 중"));
    clock->advance(downloads::kQuietHostAfter + std::chrono::seconds(1));
    ASSERT_TRUE(shows(".server-install", "서버 응답을 기다리는 중입니다"));
    picture("server-start-waiting-for-host");
    click(".server-install button", "준비 취소");
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("return document.querySelector('.server-install') === null;") == "true";
    }));
    const auto jobs = core->downloads->list_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status, "cancelled");
    // Called off, not failed: the server is off in the list and the header, and the console
    // says the preparation was cancelled.
    ASSERT_TRUE(shows(".server-detail-heading .server-state", "꺼짐")) << text(".server-detail-heading");
    EXPECT_TRUE(shows(".server-list-entry .server-state", "꺼짐"));
    click(".server-tabs button", "콘솔");
    ASSERT_TRUE(shows(".server-console-log", "작업이 취소되었습니다.")) << text(".server-console-log");
    EXPECT_TRUE(shows(".server-console-log", "[Varuno] 서버 상태: stopped"));
    EXPECT_EQ(text(".server-console-log").find("failed"), std::string::npos);
    EXPECT_EQ(eval("return document.querySelector('.server-failure') === null;"), "true");
    EXPECT_TRUE(enabled(".server-run-actions button", "서버 시작"));
    picture("server-start-cancelled");
}

TEST_F(RunningServerWindowTest, ServerStartsTakesCommandsAndPlayersIsDiagnosedAndStops) {
    auto server = make_server();
    ASSERT_TRUE(server);
    click("#primary-navigation button", "서버");
    ASSERT_TRUE(shows(".server-detail-heading", "주말 테스트 서버"));
    ASSERT_TRUE(shows(".server-detail-heading", "꺼짐"));

    click(".server-run-actions button", "서버 시작");
    ASSERT_TRUE(shows(".server-detail-heading", "접속 가능")) << text(".server-console-log");
    ASSERT_TRUE(shows(".server-console-log", "Done (1.234s)!")) << text(".server-console-log");
    EXPECT_TRUE(enabled(".server-run-actions button", "저장 후 재시작"));

    set_value(".server-command input", "list");
    click(".server-command button", "보내기");
    ASSERT_TRUE(shows(".server-console-log", "There are 1 of a max of 20 players online: Steve"))
        << text(".server-console-log") << text(".banner");
    EXPECT_TRUE(vt::pump_until([&] {
        return eval("return document.querySelector('.server-command input').value;") == "\"\"";
    }));
    EXPECT_EQ(overflowing(), "");
    picture("server-console-running");

    // A flood of output: the console keeps the back end's last 300 lines, follows the end and
    // still takes commands.
    set_value(".server-command input", "flood 60000");
    click(".server-command button", "보내기");
    ASSERT_TRUE(shows(".server-console-log", "flood done")) << text(".server-console-log");
    // The console follows the end in the frame after the text lands.
    EXPECT_TRUE(vt::pump_until([&] {
        return eval("const log = document.querySelector('.server-console-log');"
                    " return [log.textContent.split('\\n').length <= 300,"
                    " log.scrollTop + log.clientHeight >= log.scrollHeight - 2];") == "[true,true]";
    })) << eval("const log = document.querySelector('.server-console-log');"
                " return [log.textContent.split('\\n').length, log.scrollTop, log.clientHeight, log.scrollHeight];");
    set_value(".server-command input", "list");
    click(".server-command button", "보내기");
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("return document.querySelector('.server-console-log').textContent"
                    ".split('flood done')[1]?.includes('players online') ?? false;") == "true";
    })) << text(".server-console-log");
    EXPECT_TRUE(shows(".topbar .location", "콘솔 / 주말 테스트 서버"));
    picture("server-console-flood");

    click(".server-tabs button", "플레이어");
    ASSERT_TRUE(shows(".server-online h3", "1명")) << text(".server-players");
    click(".server-online-names button", "Steve");
    set_field("변경할 항목", "grant_op");
    click(".server-player-change button", "변경 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "플레이어 변경 확인"));
    EXPECT_TRUE(shows("dialog[open]", "운영자 명령을 사용할 수 있는 권한을 부여합니다."));
    tick("대상과 변경 내용을 확인했으며 명령 전송에 동의합니다.");
    ASSERT_TRUE(enabled("dialog[open] button", "명령 전송"));
    picture("server-player-review");
    // The form is where the tab was scrolled to; the notice at its top still shows whole.
    eval("const c = document.querySelector('.server-tab-content'); c.scrollTop = c.scrollHeight; return null;");
    click("dialog[open] button", "명령 전송");
    ASSERT_TRUE(shows(".server-players .banner", "명령을 전송했습니다."))
        << text(".server-players");
    EXPECT_TRUE(vt::pump_until([&] {
        return eval("const b = document.querySelector('.server-players .banner').getBoundingClientRect();"
                    " const c = document.querySelector('.server-tab-content').getBoundingClientRect();"
                    " return b.top >= c.top - 0.5 && b.bottom <= c.bottom + 0.5;") == "true";
    }));
    picture("server-player-sent");
    // The server writes its list a moment after the command; the panel reads it again by itself.
    ASSERT_TRUE(vt::pump_until([&] {
        return eval(
                   "return Array.from(document.querySelectorAll('.server-player-group'))"
                   ".some(g => g.textContent.includes('운영진 1명Steve'));") == "true";
    })) << text(".server-player-group");
    // Reading the lists again after the command leaves who is online as the server last said.
    EXPECT_EQ(text(".server-online h3"), "\"현재 접속자 1명\"");
    EXPECT_EQ(overflowing(), "");
    picture("server-players");

    click(".server-tabs button", "접속");
    ASSERT_TRUE(shows(".server-connection button", "접속 상태 확인"));
    click(".server-connection button", "접속 상태 확인");
    ASSERT_TRUE(shows(".server-connection-result", "응답 있음 · Minecraft 로그인 성공과는 별도"))
        << text(".server-connection");
    EXPECT_TRUE(shows(".server-connection-result", "이 PC에서만 접속"));
    // The port's box says what it holds: the port's state, in a sentence.
    EXPECT_TRUE(shows(".server-connection-result dt", "포트 상태"));
    EXPECT_TRUE(shows(".server-connection-result", "인터넷 외부 접속: 미확인"));
    EXPECT_EQ(overflowing(), "");
    picture("server-connection");

    click(".server-tabs button", "개요");
    click(".server-overview button", "서버 문제 진단");
    ASSERT_TRUE(shows(".management-screen h1", "문제 진단"));
    EXPECT_TRUE(shows(".management-location", "서버 / 주말 테스트 서버"));
    picture("server-diagnosis");
    click(".management-screen button", "돌아가기");
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("return document.querySelector('.management-screen') === null;") == "true";
    }));

    // A restart saves, stops and starts again: the console begins anew and reaches the ready
    // line a second time.
    click(".server-run-actions button", "저장 후 재시작");
    ASSERT_TRUE(shows(".server-detail-panel .banner", "월드를 저장하고 정상 종료한 뒤 다시 시작합니다."));
    click(".server-tabs button", "콘솔");
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("const log = document.querySelector('.server-console-log').textContent;"
                    " return !log.includes('players online') && log.includes('Done (1.234s)!') &&"
                    " document.querySelector('.server-detail-heading').textContent"
                    ".includes('접속 가능');") == "true";
    })) << text(".server-console-log");
    EXPECT_EQ(vt::read_file(*servers::server_dir(dispatcher.core()->storage, server->id) /
                            "world/level.dat"),
              "saved on stop");
    picture("server-restarted");

    // Once the server is down, the notice says the stop ended, not that it will happen.
    click(".server-run-actions button", "저장 후 종료");
    ASSERT_TRUE(shows(".server-detail-heading", "꺼짐"));
    ASSERT_TRUE(shows(".server-detail-panel .banner", "서버를 정상 종료했습니다."))
        << text(".server-detail-panel .banner");
    EXPECT_EQ(text(".server-detail-panel .banner").find("종료합니다"), std::string::npos);
    click(".server-tabs button", "콘솔");
    EXPECT_TRUE(shows(".server-console-log", "Stopping the server"));
    EXPECT_TRUE(enabled(".server-run-actions button", "서버 시작"));
    picture("server-stopped");
}

// A stop on the players tab: nobody is online any more and the sent command's notice goes with
// the run. Started again and crashed: the header, the view and the console say how it ended.
TEST_F(RunningServerWindowTest, AStoppedServerHasNobodyOnlineAndACrashSaysItsExitCode) {
    auto server = make_server();
    ASSERT_TRUE(server);
    click("#primary-navigation button", "서버");
    ASSERT_TRUE(shows(".server-detail-heading", "주말 테스트 서버"));
    click(".server-run-actions button", "서버 시작");
    ASSERT_TRUE(shows(".server-detail-heading", "접속 가능")) << text(".server-console-log");

    click(".server-tabs button", "플레이어");
    ASSERT_TRUE(shows(".server-online h3", "1명")) << text(".server-players");
    click(".server-online-names button", "Steve");
    click(".server-player-change button", "변경 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "플레이어 변경 확인"));
    tick("대상과 변경 내용을 확인했으며 명령 전송에 동의합니다.");
    ASSERT_TRUE(enabled("dialog[open] button", "명령 전송"));
    click("dialog[open] button", "명령 전송");
    ASSERT_TRUE(shows(".server-players .banner", "명령을 전송했습니다.")) << text(".server-players");

    click(".server-run-actions button", "저장 후 종료");
    ASSERT_TRUE(shows(".server-detail-heading", "꺼짐"));
    ASSERT_TRUE(shows(".server-online h3", "현재 접속자 0명")) << text(".server-online");
    EXPECT_TRUE(shows(".server-online", "서버가 꺼져 있어 접속한 플레이어가 없습니다."));
    EXPECT_TRUE(vt::pump_until([&] {
        return eval("return !document.querySelector('.server-players').textContent.includes('명령을 전송했습니다');") ==
               "true";
    })) << text(".server-players");
    EXPECT_EQ(text(".server-players").find("확인 필요"), std::string::npos);
    picture("server-players-stopped");

    click(".server-run-actions button", "서버 시작");
    ASSERT_TRUE(shows(".server-detail-heading", "접속 가능")) << text(".server-console-log");
    set_value(".server-command input", "exit 3");
    click(".server-command button", "보내기");
    const std::string crashed = "서버가 비정상 종료되었습니다 (종료 코드 3). 서버 콘솔을 확인해 주세요.";
    ASSERT_TRUE(shows(".server-detail-heading", "확인 필요"));
    ASSERT_TRUE(shows(".server-failure", crashed)) << text(".server-detail-panel");
    ASSERT_TRUE(shows(".server-console-log", crashed)) << text(".server-console-log");
    EXPECT_TRUE(shows(".server-console-log", "[Varuno] 서버 상태: failed\n" + crashed));
    picture("server-crashed");
}

TEST_F(ServersWindowTest, PaperServerIsCreatedConfiguredAndBackedUp) {
    click("#primary-navigation button", "서버");
    ASSERT_TRUE(shows(".server-detail-panel h2", "첫 번째 서버를 만들어 보세요"));
    picture("servers-empty");

    click("#page-primary-actions button", "서버 만들기");
    ASSERT_TRUE(shows(".management-screen h1", "서버 만들기"));
    ASSERT_TRUE(shows(".server-create-form", "서버 종류"));
    set_field("서버 종류", "paper");
    ASSERT_TRUE(shows(".server-build-picker option", "빌드 130 · 50.0 MiB"))
        << text(".server-build-picker");
    set_field("Paper 안정 빌드", "130");
    set_field("서버 이름", "주말 야생 서버");
    tick("Minecraft EULA를 읽었으며 동의합니다.");
    // The EULA opens from a button that looks like one, not from grey text.
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('.server-create-form button'))"
                   ".find(b => b.textContent.trim() === 'Minecraft EULA 읽기')?.className ?? 'missing';"),
              "\"secondary\"");
    ASSERT_TRUE(enabled(".management-footer button", "서버 만들기"));
    picture("server-create");
    click(".management-footer button", "서버 만들기");
    ASSERT_TRUE(shows(".server-detail-panel .banner",
                      "서버를 만들었습니다. ‘서버 시작’을 누르면 필요한 파일을 설치합니다."));
    ASSERT_TRUE(shows(".server-detail-heading", "주말 야생 서버"));
    EXPECT_TRUE(shows(".server-detail-heading", "꺼짐"));
    EXPECT_TRUE(shows(".server-address", "127.0.0.1:25565"));
    EXPECT_EQ(overflowing(), "");
    picture("server-overview");

    auto listed = servers::list_servers(dispatcher.core()->storage);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].software, "paper");
    EXPECT_EQ((*listed)[0].software_version, std::optional<std::string>("130"));

    click(".server-tabs button", "설정");
    ASSERT_TRUE(shows(".server-settings legend", "기본 정보와 접속"));
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("return !!document.querySelector('#server-settings-form');") == "true";
    }));
    set_field("서버 소개", "주말에만 열어요");
    set_field("최대 인원", "12");
    click("#workspace-actions button", "서버 설정 저장");
    ASSERT_TRUE(
        shows(".server-settings .banner",
              "설정을 저장했습니다. 다음 서버 시작부터 적용됩니다. 이전 설정은 보관했습니다."));
    EXPECT_TRUE(shows(".server-list-entry", "주말 야생 서버"));
    picture("server-settings");
    auto folder = servers::server_dir(dispatcher.core()->storage, (*listed)[0].id);
    ASSERT_TRUE(folder);
    EXPECT_NE(vt::read_file(*folder / "server.properties").find("max-players=12"),
              std::string::npos);

    click(".server-tabs button", "백업");
    ASSERT_TRUE(shows(".backup-panel", "아직 만든 백업이 없습니다."));
    set_field("백업 설명", "설정 바꾼 뒤");
    click(".backup-create button", "백업 만들기");
    ASSERT_TRUE(shows(".backup-panel .banner", "백업을 만들고 파일 무결성을 확인했습니다."));
    EXPECT_TRUE(shows(".backup-entry", "설정 바꾼 뒤"));
    EXPECT_EQ(overflowing(), "");
    picture("server-backups");

    click(".server-tabs button", "콘솔");
    ASSERT_TRUE(
        shows(".server-console-log", "서버를 시작하면 설치와 월드 준비 결과가 이곳에 표시됩니다."));
    picture("server-console");
}

TEST_F(ServersWindowTest, InstanceBackupRestoresTheChangedFileAndKeepsAProtectionCopy) {
    instances::InstanceInput input;
    input.name = "야생 생존";
    input.version = "1.21.1";
    input.memory_mb = 4096;
    auto made = instances::create_instance_record(dispatcher.core()->storage, input);
    ASSERT_TRUE(made) << made.error().message;
    const std::string id = made->id;
    const fs::path game = dispatcher.core()->storage.data_root / "instances" / id / "minecraft";
    vt::write_file(game / "options.txt", "fov:70\n");
    vt::write_file(game / "saves" / "home" / "level.dat", "world");

    ASSERT_NO_FATAL_FAILURE(open_instance_tool("야생 생존", "백업과 복원", "인스턴스 백업"));
    EXPECT_TRUE(shows(".management-location", "인스턴스 / 야생 생존"));
    ASSERT_TRUE(shows(".backup-panel", "아직 만든 백업이 없습니다."));
    set_field("백업 설명", "모드를 바꾸기 전");
    click(".backup-create button", "백업 만들기");
    ASSERT_TRUE(shows(".backup-panel .banner", "백업을 만들고 파일 무결성을 확인했습니다."))
        << text(".backup-panel");
    ASSERT_TRUE(shows(".backup-entry", "모드를 바꾸기 전"));

    // The automatic policy, saved with its consent.
    ASSERT_EQ(eval("document.querySelector('.backup-automatic').open = true; return true;"),
              "true");
    ASSERT_TRUE(shows(".backup-automatic summary", "자동 스냅샷 · 꺼짐"));
    tick("이 환경 자동 백업");
    set_field("저장 간격", "12");
    tick("자동 백업과 이전 자동 백업의 보관함 이동을 확인했습니다.");
    click(".backup-automatic button", "자동 백업 설정 저장");
    ASSERT_TRUE(shows(".backup-automatic",
                      "자동 백업을 켰습니다. 게임·서버·다운로드가 끝난 유휴 상태에서 저장합니다."));
    EXPECT_TRUE(shows(".backup-automatic summary", "자동 스냅샷 · 켜짐"));
    EXPECT_EQ(overflowing(), "");
    ASSERT_EQ(eval("document.querySelector('.backup-list').scrollIntoView({ block: 'end' }); "
                   "return true;"),
              "true");
    picture("instance-backups");

    vt::write_file(game / "options.txt", "fov:110\n");
    click(".backup-entry button", "복원");
    ASSERT_TRUE(shows("dialog[open] h2", "백업 복원 확인"));
    tick("현재 환경 변경과 복원 전 자동 보호 백업을 확인했습니다.");
    ASSERT_TRUE(enabled("dialog[open] button", "확인 후 복원"));
    picture("instance-backup-restore");
    click("dialog[open] button", "확인 후 복원");
    ASSERT_TRUE(shows(".notice-banner",
                      "백업으로 복원했습니다. 이전 환경도 자동 보호 백업에 보관했습니다."));
    EXPECT_EQ(eval("return document.querySelector('.management-screen') === null;"), "true");
    EXPECT_EQ(vt::read_file(game / "options.txt"), "fov:70\n");

    // The list now holds the protection copy of the changed state beside the backup.
    json list = settle_in_page(
        "window.__VARUNO_IPC__.invoke('list_backups', { kind: 'instance', id: " + js_text(id) +
        " })");
    ASSERT_TRUE(list["ok"].get<bool>()) << list.dump();
    EXPECT_EQ(list["v"].size(), 2u) << list.dump();
}

}  // namespace
