// The instance screens in the real window over a real Core with the fake official hosts: an
// instance created through the editor's two steps, a download job paused and resumed while the
// fake holds a file back, and a launch of the stand-in game with an offline account, its log and
// its exit. Each screen is saved as a PNG under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "accounts/accounts.hpp"
#include "app/core.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/java_stand_in.hpp"
#include "fakes/stand_in_version.hpp"
#include "instances/instance_store.hpp"
#include "downloads/checkpoints.hpp"
#include "downloads/download_file.hpp"
#include "minecraft/version_fixture.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "stand_in_launch.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kLargeAsset = 2 * 1024 * 1024;
constexpr std::size_t kStallAfter = 256 * 1024;

class InstancesWindowTest : public vt::WindowHarness {
protected:
    app::CoreOptions core_options() override {
        fx.serve(https);
        app::CoreOptions options;
        options.http = https.client_options();
        return options;
    }
    void TearDown() override {
        https.release_stalls();
        WindowHarness::TearDown();
    }

    // Real seconds pass with the window's loop running.
    static void wait_for(std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        vt::pump_until([&] { return std::chrono::steady_clock::now() > until; });
    }

    json snapshot() {
        auto answer = settle_in_page("window.__VARUNO_IPC__.invoke('snapshot', {})");
        EXPECT_EQ(answer["ok"], true);
        return answer["v"];
    }

    // The new instance's editor on its settings step, the fixture version listed.
    void open_new_editor(const std::string& environment_picture = "") {
        click(".home-toolbar button", "인스턴스 만들기");
        ASSERT_TRUE(shows(".management-screen", "월드·모드·설정을 어디에 보관할지 먼저 선택하세요."));
        if (!environment_picture.empty()) picture(environment_picture);
        click(".management-footer button", "다음 · 버전과 실행 설정");
        ASSERT_TRUE(shows(".management-screen select[name=version] option", fx.id));
    }

    // Creates an instance of the fixture version through the editor, as a user would.
    void create_through_editor(const std::string& name) {
        open_new_editor("editor-environment");
        set_value(".management-screen input[name=name]", name);
        set_value(".management-screen select[name=version]", fx.id);
        picture("editor-settings");
        click(".management-footer button", "저장");
        ASSERT_TRUE(shows("dialog[open]", "인스턴스를 만들었습니다"));
    }

    // A new instance installed through its editor while the fake holds the large file back
    // after its first bytes; the large file, or null when a step failed.
    const vt::FixtureFile* install_holding_large(const std::string& name) {
        const auto large = std::find_if(fx.files.begin(), fx.files.end(), [](const auto& f) { return f.body.size() == kLargeAsset; });
        if (large == fx.files.end()) return nullptr;
        https.quirk_next(large->url, {.stall_after = kStallAfter});
        create_through_editor(name);
        click("dialog[open] button", "나중에 작업하기");
        if (!shows(".instance-card", name)) return nullptr;
        click(".instance-card button", name + " 설정");
        if (!shows(".management-screen h1", "인스턴스 설정")) return nullptr;
        if (!enabled(".management-footer button", "저장 후 설치")) return nullptr;
        click(".management-footer button", "저장 후 설치");
        // The view moves to the downloads, which keeps the notice.
        if (!shows(".banner", "다운로드 작업을 시작했습니다.")) return nullptr;
        return &*large;
    }

    fakes::FakeHttps https;
    vt::VersionFixture fx = vt::make_version_fixture({.asset_sizes = {kLargeAsset}});
};

}  // namespace

TEST_F(InstancesWindowTest, TheNextActionOpensItsTabAndTheServerCardItsView) {
    ASSERT_TRUE(shows(".library-launch", "첫 플레이 준비"));
    create_through_editor("하늘섬");
    // Vanilla: the mod actions stay closed, the resource packs open the manager on their tab.
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('dialog[open] option'))"
                   ".filter(o => o.disabled).map(o => o.value).join(',');"),
              "\"mods,modpacks\"");
    set_value("dialog[open] select", "resourcepacks");
    click("dialog[open] button", "계속");
    ASSERT_TRUE(shows(".management-screen h1", "모드 관리"));
    EXPECT_TRUE(shows(".management-screen [aria-current=page], .management-screen [aria-selected=true]", "리소스팩"));
    click(".management-heading button", "돌아가기");
    ASSERT_TRUE(vt::pump_until([&] { return eval("return document.querySelector('.management-screen') === null;") == "true"; }));

    click(".nav-item", "홈");
    ASSERT_TRUE(shows(".quick-card", "서버 관리"));
    ASSERT_EQ(eval("const card = Array.from(document.querySelectorAll('.quick-card'))"
                   ".find(c => c.textContent.includes('서버 관리')); if (!card || card.disabled) return false;"
                   " card.click(); return true;"),
              "true");
    ASSERT_TRUE(shows(".server-detail-panel h2", "첫 번째 서버를 만들어 보세요"));
}

TEST_F(InstancesWindowTest, AnInstanceIsCreatedThroughTheEditor) {
    ASSERT_TRUE(shows(".library-launch", "첫 플레이 준비"));
    picture("home-empty");
    create_through_editor("하늘섬");
    EXPECT_TRUE(shows("dialog[open]", "하늘섬 · " + fx.id + " · Vanilla"));
    picture("editor-next-action");
    click("dialog[open] button", "나중에 작업하기");

    auto instances = snapshot()["instances"];
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0]["name"], "하늘섬");
    EXPECT_EQ(instances[0]["version"], fx.id);
    EXPECT_EQ(instances[0]["loader"], "vanilla");
    EXPECT_EQ(instances[0]["environment"]["mode"], "isolated");
    // The new instance is the selected one on the launch card and in the library.
    ASSERT_TRUE(shows(".library-launch h2", "하늘섬"));
    ASSERT_TRUE(shows(".instance-card.selected", "하늘섬"));
    EXPECT_TRUE(shows(".banner", "인스턴스를 저장했습니다."));
    picture("home-library");

    click(".nav-item", "인스턴스");
    ASSERT_TRUE(shows(".instances-section", "내 인스턴스"));
    picture("instances");

    // The existing instance's editor: its four sections; the data environment cannot change.
    click(".instance-card button", "하늘섬 설정");
    ASSERT_TRUE(shows(".management-screen h1", "인스턴스 설정"));
    click(".editor-sections button", "데이터 환경");
    ASSERT_TRUE(shows(".environment-summary", "분리 환경"));
    picture("editor-existing");
}

TEST_F(InstancesWindowTest, TheEditorKeepsItsSaveButtonInViewAfterARefusal) {
    create_through_editor("하늘섬");
    click("dialog[open] button", "나중에 작업하기");
    click(".nav-item", "인스턴스");
    click(".instance-card button", "하늘섬 설정");
    ASSERT_TRUE(shows(".management-screen h1", "인스턴스 설정"));
    // At the window's first size, the save button is on screen and nothing covers it.
    const std::string save_in_view =
        "const b = Array.from(document.querySelectorAll('.management-footer button'))"
        ".find(e => e.textContent.trim() === '저장'); if (!b) return 'missing';"
        " const r = b.getBoundingClientRect();"
        " const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
        " return r.top >= 0 && r.bottom <= innerHeight && (top === b || b.contains(top));";
    EXPECT_EQ(eval(save_in_view), "true");
    // OptiFine without its installer: the form refuses on 기본 and says why.
    click(".loader-picker button", "OptiFine");
    click(".management-footer button", "저장");
    ASSERT_TRUE(shows(".management-footer .editor-error",
                      "이름과 Minecraft 버전, 필요한 로더 버전을 선택해 주세요."));
    EXPECT_EQ(eval(save_in_view), "true");
    picture("editor-refused");
    // The loader step offers the installer import, and the form the custom version import.
    eval("document.querySelector('.loader-picker').scrollIntoView({ block: 'center' }); return null;");
    EXPECT_TRUE(shows(".loader-picker button", "OptiFine 설치 파일 가져오기"));
    EXPECT_TRUE(shows(".custom-version-import button", "사용자 지정 버전 JSON 가져오기"));
    picture("editor-optifine");
}

// The loader host answers 404: the select says the list could not be had, not that the game
// version has no loader, and the host's sentence stands below it.
TEST_F(InstancesWindowTest, ALoaderListThatCannotBeLoadedSaysSo) {
    open_new_editor();
    set_value(".management-screen select[name=version]", fx.id);
    click(".loader-picker button", "Fabric");
    ASSERT_TRUE(shows(".loader-picker .field-error", "서버에서 파일을 찾을 수 없습니다 (HTTP 404)."));
    EXPECT_TRUE(shows(".loader-version select option", "로더 목록을 불러오지 못했습니다"));
    EXPECT_TRUE(enabled(".loader-version button", "로더 목록 새로고침"));
    // The account the game runs with is chosen where the account area is.
    EXPECT_TRUE(shows(".management-screen p", "게임은 사이드바 아래 계정 메뉴에서 선택한 런처 기본 계정으로 실행됩니다."));
    eval("document.querySelector('.loader-picker').scrollIntoView({ block: 'center' }); return null;");
    picture("editor-loader-list-failed");
}

// No network at all: the official host is unreachable. A version installed before is stored
// with its checksum and its files; another's document was stored by a launch that never got
// further. The editor lists only the installed one, with the line that the list is offline.
class OfflineEditorWindowTest : public vt::WindowHarness {
protected:
    // The version's document with its checksum; with `installed`, its client JAR, asset index
    // and the receipt of a finished install too.
    void store_version(const std::string& id, const std::string& released, bool installed) {
        const fs::path folder = dir.path() / "versions" / id;
        const std::string jar = "client of " + id, index = R"({"objects":{}})";
        auto entry = [](const std::string& body) {
            return json{{"url", "https://piston-data.mojang.com/x"},
                        {"sha1", platform::digest_hex(platform::HashKind::sha1, body)},
                        {"size", body.size()}};
        };
        json asset_index = entry(index);
        asset_index["id"] = id;
        const std::string document = json{{"id", id},
                                          {"type", "release"},
                                          {"releaseTime", released},
                                          {"libraries", json::array()},
                                          {"downloads", {{"client", entry(jar)}}},
                                          {"assetIndex", asset_index}}
                                         .dump();
        fs::create_directories(folder);
        vt::write_file(folder / (id + ".json"), document);
        vt::write_file(folder / (id + ".json.sha1"), platform::digest_hex(platform::HashKind::sha1, document));
        if (!installed) return;
        vt::write_file(folder / (id + ".jar"), jar);
        fs::create_directories(dir.path() / "assets" / "indexes");
        vt::write_file(dir.path() / "assets" / "indexes" / (id + ".json"), index);
        vt::write_file(folder / "installed.json", R"({"installed_at":"2026-01-01T00:00:00Z","version":")" + id + "\"}");
    }
    app::CoreOptions core_options() override {
        store_version("1.20.1", "2023-06-12T13:25:51+00:00", true);
        store_version("1.21.4", "2024-12-03T10:12:57+00:00", false);
        app::CoreOptions options;
        options.http = https.client_options();
        for (auto& [host, port] : options.http.loopback_routes) port = 1;  // nothing listens on port 1
        return options;
    }
    fakes::FakeHttps https;
};

TEST_F(OfflineEditorWindowTest, TheVersionListOffersWhatIsInstalledAndSaysItIsOffline) {
    ASSERT_TRUE(enabled(".home-toolbar button", "인스턴스 만들기"));
    click(".home-toolbar button", "인스턴스 만들기");
    ASSERT_TRUE(enabled(".management-footer button", "다음 · 버전과 실행 설정"));
    click(".management-footer button", "다음 · 버전과 실행 설정");
    ASSERT_TRUE(shows(".management-screen select[name=version] option", "1.20.1"));
    EXPECT_TRUE(shows(".management-screen [role=alert]",
                      "공식 서버에 연결할 수 없어 이 PC에 설치된 버전만 표시합니다 (오프라인 목록)."));
    EXPECT_TRUE(shows(".version-status", "정식 버전 · 1개"));
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('.management-screen select[name=version] option'))"
                   ".some(o => o.textContent.includes('1.21.4'));"),
              "false");
    picture("editor-offline-versions");
}

// The official metadata host takes the launch's request and says nothing: the card stays on
// its first step and, after a few silent seconds, says it waits for the server; it cancels.
class SilentHostLaunchWindowTest : public vt::WindowHarness {
protected:
    app::CoreOptions core_options() override {
        https.silence(std::string(minecraft::kVersionManifestUrl));
        app::CoreOptions options;
        options.http = https.client_options();
        options.http.clock = clock;
        return options;
    }
    void TearDown() override {
        https.release_stalls();
        WindowHarness::TearDown();
    }
    fakes::FakeHttps https;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
};

TEST_F(SilentHostLaunchWindowTest, TheCardWaitsOnItsFirstStepAndCancels) {
    auto& paths = dispatcher.core()->storage;
    vt::add_active_offline_account(paths);
    instances::Instance instance;
    instance.id = platform::new_uuid_v4();
    instance.name = "기다리는 게임";
    instance.version = "1.20.1";
    instance.loader = "vanilla";
    instance.memory_mb = 1024;
    ASSERT_TRUE(instances::upsert_instance(paths, instance));
    fs::create_directories(paths.data_root / "instances" / instance.id / "minecraft");
    ASSERT_TRUE(shows(".library-launch h2", "기다리는 게임"));
    ASSERT_TRUE(enabled(".library-launch button", "선택 인스턴스 플레이"));
    click(".library-launch button", "선택 인스턴스 플레이");
    ASSERT_TRUE(shows(".launch-progress", "게임 버전 정보 확인 중"))
        << eval("return document.body.innerText.slice(0, 800);");
    // The host has the request before the silence is counted.
    ASSERT_TRUE(vt::pump_until([&] { return https.request_count(std::string(minecraft::kVersionManifestUrl)) >= 1; }));
    EXPECT_TRUE(shows(".launch-steps li[aria-current=step]", "준비"));
    clock->advance(downloads::kQuietHostAfter + std::chrono::seconds(1));
    ASSERT_TRUE(shows(".launch-progress", "서버 응답을 기다리는 중입니다"));
    EXPECT_TRUE(shows(".launch-steps li[aria-current=step]", "준비"));
    picture("launch-waiting-for-host");
    // Its row in 다운로드 shows the waiting line alone: no bytes are known yet.
    click(".nav-item", "다운로드");
    ASSERT_TRUE(shows(".job .job-message", "서버 응답을 기다리는 중입니다"));
    EXPECT_EQ(eval("return document.querySelector('.job .job-figures') === null;"), "true") << text(".job");
    picture("downloads-waiting-for-host");
    click(".launch-progress button", "실행 준비 취소");
    ASSERT_TRUE(vt::pump_until([&] {
        const auto jobs = dispatcher.core()->downloads->list_jobs();
        return jobs.size() == 1 && jobs[0].status == "cancelled";
    }));
}

// The editor's version list on the silent host: it says it waits for the server, and 목록
// 새로고침 ends the stalled read and asks again, which the host now answers.
TEST_F(SilentHostLaunchWindowTest, TheVersionListWaitsForTheHostAndAsksAgain) {
    ASSERT_TRUE(enabled(".home-toolbar button", "인스턴스 만들기"));
    click(".home-toolbar button", "인스턴스 만들기");
    ASSERT_TRUE(enabled(".management-footer button", "다음 · 버전과 실행 설정"));
    click(".management-footer button", "다음 · 버전과 실행 설정");
    ASSERT_TRUE(shows(".version-status", "공식 버전 목록을 불러오는 중…"));
    ASSERT_TRUE(https.wait_stalled(1));
    ASSERT_TRUE(shows(".version-status", "서버 응답을 기다리는 중입니다"));
    ASSERT_TRUE(enabled(".version-status button", "목록 새로고침"));
    picture("editor-versions-waiting");

    const json manifest = {{"versions",
                            {{{"id", "1.20.1"},
                              {"type", "release"},
                              {"url", "https://piston-meta.mojang.com/v1/packages/1.20.1.json"},
                              {"releaseTime", "2023-06-12T13:25:51+00:00"}}}}};
    https.serve(std::string(minecraft::kVersionManifestUrl), manifest.dump());
    click(".version-status button", "목록 새로고침");
    ASSERT_TRUE(shows(".management-screen select[name=version] option", "1.20.1"));
    EXPECT_TRUE(shows(".version-status", "정식 버전 · 1개"));
    EXPECT_EQ(text(".management-screen [role=alert]").find("취소"), std::string::npos);
    picture("editor-versions-asked-again");
}

TEST_F(InstancesWindowTest, ADownloadJobPausesAndResumesWhileTheServerHoldsAFile) {
    const vt::FixtureFile* large = install_holding_large("느린 다운로드");
    ASSERT_NE(large, nullptr) << text(".banner, [role=alert]");

    // The job runs until the fake holds the large file back.
    EXPECT_TRUE(shows(".nav-item[aria-current=page]", "다운로드"));
    ASSERT_TRUE(https.wait_stalled(1));
    ASSERT_TRUE(shows(".job .pill", "진행 중"));
    picture("downloads-running");
    click(".job button", "일시정지");
    ASSERT_TRUE(shows(".job .pill", "일시정지"));
    ASSERT_TRUE(shows(".job button", "재개"));
    // Paused, its rate holds still: after the first tick of the pause the figures stay as they
    // are while seconds pass.
    wait_for(1s);
    ASSERT_TRUE(shows(".job .job-figures", "평균")) << text(".job");
    const std::string held = text(".job .job-figures");
    wait_for(3s);
    EXPECT_EQ(text(".job .job-figures"), held);
    picture("downloads-paused");

    https.release_stalls();
    click(".job button", "재개");
    ASSERT_TRUE(shows(".job .pill", "완료"));
    const auto jobs = snapshot()["jobs"];
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["status"], "completed") << jobs[0]["message"];
    EXPECT_EQ(vt::read_file(dir.path() / large->relative), large->body);
    picture("downloads-done");
}

// Cancelled while the server holds a large file: the row says how far the job got in what is
// really on disk, the files placed and the part kept for a retry together.
TEST_F(InstancesWindowTest, ACancelledDownloadCountsThePartItKeeps) {
    const vt::FixtureFile* large = install_holding_large("멈춘 다운로드");
    ASSERT_NE(large, nullptr) << text(".banner, [role=alert]");
    ASSERT_TRUE(https.wait_stalled(1));
    const fs::path part = downloads::part_file_path(dir.path() / large->relative);
    ASSERT_TRUE(vt::pump_until([&] {
        std::error_code error;
        return fs::file_size(part, error) == kStallAfter;
    }));
    ASSERT_TRUE(shows(".job .pill", "진행 중"));
    click(".job button", "취소");
    ASSERT_TRUE(shows(".job .pill", "취소됨"));

    std::uint64_t on_disk = 0;
    for (const auto& file : fx.files) {
        std::error_code error;
        const fs::path target = dir.path() / file.relative;
        if (fs::exists(target)) on_disk += file.body.size();
        else if (const auto kept = fs::file_size(downloads::part_file_path(target), error); !error && kept < file.body.size())
            on_disk += kept;
    }
    EXPECT_EQ(fs::file_size(part), kStallAfter);
    const auto jobs = snapshot()["jobs"];
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["completed"], on_disk);
    ASSERT_LT(on_disk, 1u << 20);
    const std::string reached = "취소 전까지 " + fmt::format("{:.1f}", on_disk / 1024.0) + " KiB 확인·다운로드";
    EXPECT_TRUE(shows(".job .job-figures", reached)) << text(".job") << " / " << reached;
    picture("downloads-cancelled-kept-part");
}

namespace {

// The stand-in game as a custom version whose files are already in place, so a launch needs no
// request; the instance waits in the game until the hold file is removed.
class LaunchWindowTest : public vt::WindowHarness {
protected:
    static void SetUpTestSuite() {
        WindowHarness::SetUpTestSuite();
        stand_in.emplace();
        client_jar = vt::build_stand_in_game(stand_in->path());
        ASSERT_FALSE(client_jar.empty());
    }
    static void TearDownTestSuite() { stand_in.reset(); }

    // An offline profile as the active account and an instance of the stand-in.
    void add_launchable(const std::string& name) {
        launchable_id = vt::add_launchable_stand_in(dispatcher.core()->storage, name, client_jar,
                                                    {"-Dfakegame.wait=" + hold.string()});
    }


    static inline std::optional<vt::TempDir> stand_in;
    static inline std::string client_jar;
    vt::TempDir files;
    fs::path hold = files.path() / "hold";
    std::string launchable_id;  // the instance add_launchable made
};

}  // namespace

TEST_F(LaunchWindowTest, PlayWithAnOfflineAccountRunsTheGameAndShowsItsLog) {
    vt::write_file(hold, "");
    add_launchable("대기하는 게임");
    ASSERT_TRUE(shows(".library-launch h2", "대기하는 게임"));
    ASSERT_TRUE(shows(".library-launch", "실행 계정 · Steve"));
    ASSERT_TRUE(shows(".library-launch", "테스트 모드 · 온라인 인증 서버 및 서비스 이용 불가"));
    click(".library-launch button", "선택 인스턴스 플레이");

    // The card walks to its last step while the stand-in waits in its game.
    ASSERT_TRUE(shows(".launch-progress", "Minecraft 실행 중"));
    ASSERT_TRUE(shows(".launch-steps li[aria-current=step]", "실행 중"));
    ASSERT_TRUE(shows(".library-launch button", "추가 실행"));
    picture("launch-running");

    click(".launch-progress button", "실행 로그");
    ASSERT_TRUE(shows("dialog[open]", "최근 게임 실행 로그"));
    ASSERT_TRUE(shows("dialog[open] .log-output", "[main/INFO]: Setting user: Steve"));
    // One file in this run: its header leads the output and no file choice is offered.
    EXPECT_TRUE(shows("dialog[open] .log-output .log-header", "[game-"));
    picture("launch-log");
    click("dialog[open] button", "오류 단서");
    ASSERT_TRUE(shows("dialog[open] .log-output mark", "[main/ERROR]: line on the error stream"));
    picture("launch-log-clues");
    click("dialog[open] button", "닫기");

    // A normal exit ends the card: it is no longer active, failed or running.
    fs::remove(hold);
    ASSERT_TRUE(vt::pump_until([&] { return eval("return document.querySelector('.launch-progress') === null;") == "true"; }));
    ASSERT_TRUE(enabled(".library-launch button", "선택 인스턴스 플레이"));
    picture("launch-game-exited");
    click(".nav-item", "다운로드");
    ASSERT_TRUE(shows(".job .pill", "완료"));
    ASSERT_TRUE(shows(".job", "게임을 정상 종료했습니다. (종료 코드 0)"));
    // The run downloaded nothing: its row tells its start's time of day and no byte figures.
    EXPECT_TRUE(shows(".job .job-figures", " 시작"));
    EXPECT_EQ(eval("return document.querySelector('.job .job-figures').textContent.includes('MiB');"), "false");
    picture("launch-exited");
}

TEST_F(LaunchWindowTest, AFailedLaunchOffersARetryAndItsDiagnosis) {
    add_launchable("실패하는 게임");
    ASSERT_TRUE(shows(".library-launch h2", "실패하는 게임"));
    auto core = dispatcher.core();
    auto job = core->downloads->create_job(launchable_id);
    ASSERT_TRUE(job);
    core->downloads->finish_job(
        job->id, downloads::TaskOutcome(std::unexpected(
                     downloads::TaskError(Failure("게임 파일을 확인하지 못했습니다.")))));
    ASSERT_TRUE(shows(".launch-failed", "게임 파일을 확인하지 못했습니다."));
    EXPECT_FALSE(eval("return document.querySelector('.launch-failed').textContent;").find("다음 업데이트에서 제공됩니다.") !=
                 std::string::npos);
    // Without an account prompt the diagnosis is the card's action: enabled, in the action colour.
    const json look = json::parse(eval(
        "const b = Array.from(document.querySelectorAll('.launch-failed button')).find(e => "
        "e.textContent.trim() === '문제 진단');"
        " const s = getComputedStyle(b); const root = getComputedStyle(document.documentElement);"
        " const probe = document.createElement('span'); probe.style.color = "
        "root.getPropertyValue('--action'); document.body.append(probe);"
        " const action = getComputedStyle(probe).color; probe.remove();"
        " return { disabled: b.disabled, background: s.backgroundColor, action, cursor: s.cursor "
        "};"));
    EXPECT_EQ(look["disabled"], false);
    EXPECT_EQ(look["background"], look["action"]);
    EXPECT_EQ(look["cursor"], "pointer");
    picture("launch-failed");
}
