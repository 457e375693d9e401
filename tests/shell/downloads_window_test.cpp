// The downloads view in the real window over a real Core, with jobs of every kind in the states a
// player meets: each row names what it worked on and what it did, small sizes read in KiB, a
// paused download says so and is counted apart, a cancelled row is neutral, and a crashed
// server's row offers to start the server again (sending that start); a failed install never
// reads "100%" and a paused launch card holds still. The screens are saved as PNGs.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "servers/create_server.hpp"
#include "servers/server_input.hpp"
#include "storage/storage_tree.hpp"
#include "support/free_port.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

using vt::js_text;

const std::string kCrash = "서버가 비정상 종료되었습니다. 서버 콘솔을 확인해 주세요.";

class DownloadsWindowTest : public vt::WindowHarness {
  protected:
    // The start the row sends, recorded instead of run: this test has no server files to start.
    void replace_commands() override {
        dispatcher.replace(
            "start_server",
            [this](app::CommandContext& c) -> app::CommandResult {
                VARUNO_TRY(id, c.args.text("id"));
                std::lock_guard lock(mutex);
                started.emplace_back(id);
                return app::to_json_text(std::string("started"));
            },
            false);
    }

    downloads::JobManager& jobs() { return *dispatcher.core()->downloads; }

    std::string job(const std::string& key, std::optional<std::string> subject = std::nullopt) {
        auto created = jobs().create_job(key, std::move(subject));
        EXPECT_TRUE(created) << created.error().message;
        return created ? created->id : "";
    }

    void fail_job(const std::string& id, const std::string& why) {
        jobs().finish_job(
            id, downloads::TaskOutcome(std::unexpected(downloads::TaskError(Failure{why}))));
    }

    // The row whose heading reads `name`: its pill, line, figures and buttons.
    json row(const std::string& name) {
        return json::parse(
            eval("const row = Array.from(document.querySelectorAll('.job')).find(r => "
                 "r.querySelector('strong')"
                 "?.textContent === " +
                 js_text(name) +
                 "); if (!row) return null;"
                 " const pill = row.querySelector('.job-head .pill'); const style = "
                 "getComputedStyle(pill);"
                 " return { pill: pill.textContent, background: style.backgroundColor,"
                 " message: row.querySelector('.job-message').textContent,"
                 " figures: row.querySelector('.job-figures')?.textContent ?? '',"
                 " buttons: Array.from(row.querySelectorAll('.job-actions button')).map(b => "
                 "b.textContent.trim()) };"));
    }

    std::mutex mutex;
    std::vector<std::string> started;
};

TEST_F(DownloadsWindowTest, RowsSayWhatTheyDidAndACrashedServerStartsAgain) {
    auto core = dispatcher.core();
    store_fabric_instance(vt::kInstanceA, "야생 생존", "1.21.1");
    servers::ServerInput input = vt::valid_server_input();
    input.name = "우리서버";
    input.port = vt::free_port();
    auto server = servers::create_local_server(core->storage, input, core->lan_addresses(),
                                               std::chrono::system_clock::now());
    ASSERT_TRUE(server) << server.error().message;
    const std::string a = vt::kInstanceA;

    // A server that came up and then crashed.
    const std::string crashed = job("server:" + server->id);
    jobs().set_job_running(crashed, downloads::phase::server_starting,
                           "서버 프로세스를 시작했습니다.");
    jobs().finish_job(crashed, downloads::TaskOutcome{});
    jobs().finish_process_job(crashed, false, kCrash);
    core->servers.set_server_state(server->id, "failed");
    // A removal that ended, an install the player cancelled, a resource pack that failed.
    const std::string removed = job("mods:" + a, "Sodium 제거");
    jobs().set_job_running(removed, downloads::phase::mods_apply, "검증한 파일을 적용하는 중");
    jobs().finish_job(removed, downloads::TaskOutcome{});
    const std::string cancelled = job("mods:" + a, "모드 2개 설치");
    jobs().set_job_running(cancelled, downloads::phase::downloads, "모드 파일 받는 중");
    ASSERT_TRUE(jobs().control_job_body(cancelled, "cancel"));
    fail_job(cancelled, "작업을 취소했습니다.");
    const std::string pack = job("resources:" + a, "Faithful 32x 추가");
    jobs().set_job_running(pack, downloads::phase::downloads, "리소스 파일 받는 중");
    fail_job(pack, "리소스 파일을 받지 못했습니다.");
    // A shader still coming in, and the game's files paused.
    const std::string shader = job("resources:other", "BSL Shaders 추가");
    jobs().set_job_running(shader, downloads::phase::downloads, "리소스 파일 받는 중");
    jobs().set_job_status(shader, downloads::status::running, "리소스 파일 받는 중", 12 << 10,
                          48 << 10);
    const std::string game = job(a);
    jobs().set_job_running(game, downloads::phase::downloads,
                           "게임 파일 다운로드 및 기존 파일 검사 중");
    ASSERT_TRUE(jobs().control_job_body(game, "pause"));

    click("#primary-navigation button", "다운로드");
    ASSERT_TRUE(shows(".downloads-view", "우리서버"));
    ASSERT_TRUE(shows(".downloads-view h2", "1 진행 중 · 1 일시정지"))
        << text(".downloads-view h2");

    const json server_row = row("우리서버");
    EXPECT_EQ(server_row["message"], kCrash);
    EXPECT_EQ(server_row["buttons"], json::array({"문제 진단", "서버 다시 시작"}))
        << server_row.dump();
    EXPECT_EQ(row("야생 생존 · Sodium 제거")["pill"], "완료");
    EXPECT_EQ(row("야생 생존 · Sodium 제거")["message"], "Sodium 제거 완료");
    const json pack_row = row("야생 생존 · Faithful 32x 추가");
    EXPECT_EQ(pack_row["pill"], "실패") << pack_row.dump();
    EXPECT_EQ(pack_row["buttons"], json::array({"리소스 관리 열기"}));
    const json cancelled_row = row("야생 생존 · 모드 2개 설치");
    EXPECT_EQ(cancelled_row["pill"], "취소됨");
    EXPECT_NE(cancelled_row["background"], row("야생 생존 · Sodium 제거")["background"]);
    EXPECT_EQ(cancelled_row["background"], "rgba(0, 0, 0, 0)");
    const json shader_row = row("인스턴스 · BSL Shaders 추가");
    EXPECT_EQ(shader_row["figures"], "25% · 12.0 / 48.0 KiB") << shader_row.dump();
    const json paused_row = row("야생 생존");
    EXPECT_EQ(paused_row["pill"], "일시정지");
    EXPECT_EQ(paused_row["message"], "일시정지했습니다. 재개하면 멈춘 곳부터 이어서 진행합니다.");
    const auto show_row = [&](const std::string& name) {
        ASSERT_EQ(eval("const row = Array.from(document.querySelectorAll('.job')).find(r =>"
                       " r.querySelector('strong')?.textContent === " +
                       js_text(name) +
                       ");"
                       " row.scrollIntoView({ block: 'start' }); return true;"),
                  "true");
    };
    ASSERT_EQ(
        eval("document.querySelector('.downloads-view h2').scrollIntoView({ block: 'start' });"
             " return true;"),
        "true");
    picture("downloads-rows");
    show_row("야생 생존 · Faithful 32x 추가");
    picture("downloads-rows-finished");

    click(".job-actions button", "서버 다시 시작");
    ASSERT_TRUE(vt::pump_until([&] {
        std::lock_guard lock(mutex);
        return !started.empty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(started, std::vector<std::string>{server->id});
}

// An install that failed after every file it knew was found valid: its card and its row say
// how far it got and never "100%". A paused card holds still: nothing on it turns or moves, and
// paused before any byte it shows no figures.
TEST_F(DownloadsWindowTest, AFailedInstallNeverReadsCompleteAndAPausedCardHoldsStill) {
    store_fabric_instance(vt::kInstanceA, "야생 생존", "1.21.1");
    const std::uint64_t size = 12ull << 20;
    const std::string failed = job(vt::kInstanceA);
    jobs().set_job_running(failed, downloads::phase::downloads, "게임 파일 다운로드 및 기존 파일 검사 중");
    jobs().set_job_status(failed, downloads::status::running, "게임 파일 다운로드 및 기존 파일 검사 중",
                          size, size);
    jobs().set_job_running(failed, downloads::phase::natives, "네이티브 라이브러리 준비 중");
    fail_job(failed, "라이브러리 파일이 없습니다: org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar");

    ASSERT_TRUE(shows(".launch-progress", "실행 또는 설치에 실패했습니다")) << text("#content");
    const std::string card = text(".launch-progress");
    EXPECT_EQ(card.find('%'), std::string::npos) << card;
    EXPECT_TRUE(shows(".launch-progress-detail", "실패 전까지 12.0 MiB 확인·다운로드")) << card;
    picture("launch-card-failed-install");
    click("#primary-navigation button", "다운로드");
    ASSERT_TRUE(shows(".job .job-figures", "실패 전까지 12.0 MiB 확인·다운로드")) << text(".job");
    EXPECT_EQ(row("야생 생존")["figures"].get<std::string>().find('%'), std::string::npos);
    picture("downloads-failed-install");

    // A newer job of the instance, paused while it looks for its version: the card follows it.
    const std::string paused = job(vt::kInstanceA);
    jobs().set_job_running(paused, downloads::phase::metadata, "게임 버전 정보 확인 중");
    ASSERT_TRUE(jobs().control_job_body(paused, "pause"));
    click("#primary-navigation button", "홈");
    ASSERT_TRUE(shows(".launch-progress", "일시정지됨")) << text("#content");
    EXPECT_EQ(eval("const card = document.querySelector('.launch-progress');"
                   " return document.getAnimations().filter(a => card.contains(a.effect?.target ?? null)).length;"),
              "0");
    EXPECT_EQ(eval("return document.querySelector('.launch-progress progress').hasAttribute('value');"), "true");
    // Paused before any byte: the card says so, with no figures of nothing ("0 / 0 B").
    EXPECT_EQ(eval("return document.querySelector('.launch-progress-detail') === null;"), "true")
        << text(".launch-progress");
    EXPECT_TRUE(shows(".launch-progress-message", "일시정지했습니다."));
    picture("launch-card-paused");
}

}  // namespace
