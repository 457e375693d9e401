// The resource-pack and shader tabs of the mods manager in the real window over a real Core
// against the fake catalog: a resource pack searched, reviewed and added as a job, switched off
// and on, archived and restored, the pack order saved and written into options.txt; a shader
// ZIP picked from the disk and added. Each screen is saved as a PNG under the build folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/commands/resource_commands.hpp"
#include "app/core.hpp"
#include "fakes/fake_catalog.hpp"
#include "fakes/fake_https.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "picked_file.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

const std::string kInstance = "00000000-0000-4000-8000-0000000000b1";
constexpr auto kHoldLimit = std::chrono::seconds(60);
constexpr const char* kMeta = R"({"pack":{"pack_format":15,"description":"test"}})";
// The game's own lines around the pack order, kept byte for byte by every write.
const std::string kOptionsHead = "version:3465\r\nguiScale:2\n";
const std::string kOptionsTail = "lang:ko_kr\n";

std::string pack_zip(const std::string& marker) {
    return fakes::build_jar({{"pack.mcmeta", kMeta}, {"assets/minecraft/x.txt", marker}}).bytes;
}

std::string options_text(const std::string& packs) {
    return kOptionsHead + "resourcePacks:" + packs + "\n" + kOptionsTail;
}

fakes::CatalogWorld world() {
    return {
        .projects = {{.id = "FAITH32",
                      .title = "Faithful 32x",
                      .project_type = "resourcepack",
                      .body = "원작의 분위기를 살린 32× 텍스처입니다.",
                      .description = "기본 텍스처를 두 배 해상도로 다시 그렸습니다.",
                      .author = "faithful-team",
                      .categories = {"32x", "vanilla-like"},
                      .game_versions = {"1.19.4", "1.20", "1.20.1"},
                      .downloads = 52000},
                     {.id = "BARE16",
                      .title = "Bare Bones",
                      .project_type = "resourcepack",
                      .description = "단순한 디자인의 16× 팩입니다.",
                      .author = "robo",
                      .categories = {"16x", "simplistic"},
                      .downloads = 31000},
                     {.id = "COMPLEM",
                      .title = "Complementary",
                      .project_type = "shader",
                      .description = "사실적인 빛과 그림자를 더합니다.",
                      .author = "emin",
                      .categories = {"realistic"},
                      .downloads = 88000},
                     {.id = "NOMETA",
                      .title = "Loose Look",
                      .project_type = "resourcepack",
                      .description = "pack.mcmeta가 빠진 팩입니다.",
                      .author = "loose",
                      .categories = {"16x"},
                      .downloads = 12}},
        .versions = {{.id = "FA2",
                      .project_id = "FAITH32",
                      .version_number = "1.20-2",
                      .loaders = {"minecraft"},
                      .files = {{.filename = "faithful-32x.zip", .bytes = pack_zip("faithful")}},
                      .date_published = "2024-04-01T00:00:00Z",
                      .changelog = "1.20.1 텍스처 추가"},
                     {.id = "BB1",
                      .project_id = "BARE16",
                      .loaders = {"minecraft"},
                      .files = {{.filename = "bare-bones.zip", .bytes = pack_zip("bare")}}},
                     {.id = "CO1",
                      .project_id = "COMPLEM",
                      .loaders = {"iris", "optifine"},
                      .files = {{.filename = "complementary.zip",
                                 .bytes = fakes::build_jar({{"shaders/final.fsh", "x"}}).bytes}}},
                     {.id = "NM1",
                      .project_id = "NOMETA",
                      .version_number = "1.0",
                      .loaders = {"minecraft"},
                      .files = {{.filename = "loose-look.zip",
                                 .bytes = fakes::build_jar({{"assets/minecraft/x.txt", "x"}}).bytes}}}}};
}

class ResourcesWindowTest : public vt::WindowHarness {
  protected:
    app::CoreOptions core_options() override {
        app::CoreOptions options;
        options.http = https.client_options();
        // The add waits as it places its file until the test has seen the job.
        // A held end waits as the add job is about to end.
        options.on_step = [this](std::string_view step, const fs::path&) {
            if (step == "resource-link") wait_while(hold_add);
            if (step == app::kResourceJobEndStep) wait_while(hold_end);
        };
        return options;
    }

    static void wait_while(const std::atomic<bool>& held) {
        const auto until = std::chrono::steady_clock::now() + kHoldLimit;
        while (held.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The system file dialog answers with the shader ZIP of the test; a held reply to an add
    // waits once the job has started.
    void replace_commands() override {
        dispatcher.replace(
            "install_resource",
            [this](app::CommandContext& c) -> app::CommandResult {
                VARUNO_TRY(core, c.core());
                VARUNO_TRY(plan_id, c.args.text("planId"));
                VARUNO_TRY(accepted, c.args.flag("accepted"));
                VARUNO_TRY(job_id, app::install_planned_resource(core, plan_id, accepted));
                wait_while(hold_reply);
                return app::to_json_text(job_id);
            },
            true);
        vt::write_file(picked.path() / "my-shader.zip",
                       fakes::build_jar({{"shaders/composite.fsh", "void main() {}"},
                                         {"shaders/lang/ko_kr.lang", "x"}})
                           .bytes);
        dispatcher.replace(
            "choose_resource",
            [this](app::CommandContext& c) -> app::CommandResult {
                VARUNO_TRY(core, c.core());
                VARUNO_TRY(id, c.args.text("id"));
                VARUNO_TRY(kind, c.args.text("kind"));
                vt::PickedFile file(picked.path() / "my-shader.zip");
                VARUNO_TRY(item, app::choose_resource_body(*core, file, id, kind));
                if (!item) return app::null_json();
                return app::to_json_text(resources::public_view(*item));
            },
            true);
    }

    void SetUp() override {
        vt::WindowHarness::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        store_fabric_instance(kInstance, "건축 서버");
        game_dir = instances::instance_game_dir(dispatcher.core()->storage, kInstance).value();
        fs::create_directories(game_dir / "resourcepacks");
        vt::write_file(game_dir / "resourcepacks" / "base-look.zip", pack_zip("base"));
        vt::write_file(game_dir / "options.txt",
                       options_text(R"(["vanilla","file/base-look.zip"])"));
    }

    void TearDown() override {
        hold_add = false;
        hold_end = false;
        hold_reply = false;
        WindowHarness::TearDown();
    }

    void open_tab(const std::string& tab) {
        ASSERT_NO_FATAL_FAILURE(open_instance_tool("건축 서버", "모드 관리", "모드 관리"));
        ASSERT_TRUE(shows(".mods-tabs button", tab));
        click(".mods-tabs button", tab);
        ASSERT_TRUE(shows(".mods-tabs button[aria-current=page]", tab));
        ASSERT_TRUE(shows(".pack-sections button[aria-current=page]", "설치 목록"));
    }

    bool enabled(const std::string& selector, const std::string& name) {
        return vt::pump_until([&] {
            return eval("const el = Array.from(document.querySelectorAll(" + vt::js_text(selector) +
                        ")).find(e => e.getAttribute('aria-label') === " + vt::js_text(name) +
                        " || e.textContent.trim() === " + vt::js_text(name) +
                        "); return !!el && !el.disabled;") == "true";
        });
    }

    // Loose Look's release reviewed and added from its detail: its ZIP is no pack, so the job
    // fails.
    void add_loose_look() {
        click(".resource-hit button", "Loose Look 상세 보기");
        ASSERT_TRUE(enabled("dialog[open] button", "선택한 버전 설치 검토"));
        click("dialog[open] button", "선택한 버전 설치 검토");
        ASSERT_TRUE(shows("dialog[open] h2", "리소스팩 추가 확인"));
        tick_in_dialog("추가할 파일과 적용 범위를 확인했습니다.");
        click("dialog[open] button", "확인 후 추가");
    }

    std::string shortcut_count() {
        return eval(
            "return document.querySelectorAll('[aria-label=\"검색 없이 둘러보기\"] "
            "button').length;");
    }

    // Changes wait for the add's protection to be lowered after its job ends.
    void wait_until_idle() {
        ASSERT_TRUE(vt::pump_until([&] { return !dispatcher.core()->protecting_data.load(); }));
    }

    fakes::FakeHttps https;
    fakes::FakeCatalog catalog{https, world()};
    vt::TempDir picked;
    fs::path game_dir;
    std::atomic<bool> hold_add{true};
    std::atomic<bool> hold_end{false};
    std::atomic<bool> hold_reply{false};
};

}  // namespace

TEST_F(ResourcesWindowTest, AResourcePackIsAddedSwitchedArchivedRestoredAndOrdered) {
    open_tab("리소스팩");
    ASSERT_TRUE(shows(".resource-card", "base-look.zip"));
    EXPECT_TRUE(shows(".resource-manager", "ZIP은 압축을 풀거나 실행하지 않습니다."));

    click(".pack-sections button", "Modrinth에서 찾기");
    ASSERT_TRUE(shows(".resource-hit", "Bare Bones"));
    EXPECT_EQ(shortcut_count(), "4");
    set_value(".mod-search input", "faithful");
    ASSERT_TRUE(shows(".catalog-chips", "검색어 제거: faithful"));
    ASSERT_TRUE(vt::pump_until(
        [&] { return eval("return document.querySelectorAll('.resource-hit').length;") == "1"; }));
    EXPECT_TRUE(shows(".resource-hit", "faithful-team · 다운로드 52,000 · 업데이트 2024-01-01"));
    EXPECT_TRUE(
        shows(".resource-hit", "제작자 등록 버전: 1.19.4, 1.20, 1.20.1 · 실제 게임 호환 미검증"));
    picture("resources-search");

    click(".resource-hit button", "Faithful 32x 상세 보기");
    ASSERT_TRUE(shows("dialog[open]", "1.20-2 · 정식 · 2024-04-01"));
    EXPECT_TRUE(shows("dialog[open]", "원작의 분위기를 살린 32× 텍스처입니다."));
    picture("resources-detail");
    click("dialog[open] button", "선택한 버전 설치 검토");
    ASSERT_TRUE(shows("dialog[open] h2", "리소스팩 추가 확인"));
    EXPECT_TRUE(shows("dialog[open]", "설치 대상: 건축 서버 · Minecraft 1.20.1"));
    EXPECT_TRUE(shows("dialog[open]", "1.20-2 · faithful-32x.zip"));
    tick_in_dialog("추가할 파일과 적용 범위를 확인했습니다.");
    picture("resources-review");

    click("dialog[open] button", "확인 후 추가");
    ASSERT_TRUE(shows(".banner.success", "건축 서버에 리소스 추가 작업을 시작했습니다."));
    ASSERT_TRUE(shows(".resource-job", "검증한 ZIP"));
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('.resource-job button'))"
                   ".find(b => b.textContent.trim() === '다운로드 취소')?.disabled ?? null;"),
              "true");
    picture("resources-job");
    hold_add = false;
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("return document.querySelector('.resource-job') === null;") == "true";
    }));
    EXPECT_TRUE(fs::exists(game_dir / "resourcepacks" / "faithful-32x.zip"));
    wait_until_idle();

    click(".pack-sections button", "설치 목록");
    ASSERT_TRUE(shows(".resource-card", "faithful-32x.zip"));
    click(".resource-card button", "faithful-32x.zip 비활성화");
    ASSERT_TRUE(shows(".resource-card[data-file=\"faithful-32x.zip.disabled\"]", "비활성 파일"));
    EXPECT_TRUE(fs::exists(game_dir / "resourcepacks" / "faithful-32x.zip.disabled"));
    picture("resources-installed");
    click(".resource-card button", "faithful-32x.zip.disabled 활성화");
    ASSERT_TRUE(shows(".resource-card[data-file=\"faithful-32x.zip\"]", "사용 가능"));
    EXPECT_TRUE(fs::exists(game_dir / "resourcepacks" / "faithful-32x.zip"));

    click(".resource-card button", "faithful-32x.zip 보관 이동");
    ASSERT_TRUE(shows("dialog[open] h2", "파일을 보관 이동할까요?"));
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('dialog[open] button'))"
                   ".find(b => b.textContent.trim() === '확인 후 보관 이동')?.disabled ?? null;"),
              "true");
    tick_in_dialog("파일 이동을 확인했습니다.");
    picture("resources-archive-move");
    click("dialog[open] button", "확인 후 보관 이동");
    ASSERT_TRUE(shows(".banner.success", "파일 이동을 마쳤습니다."));
    EXPECT_FALSE(fs::exists(game_dir / "resourcepacks" / "faithful-32x.zip"));
    click(".pack-sections button", "보관함");
    ASSERT_TRUE(shows(".resource-card", "faithful-32x.zip"));
    picture("resources-archive");
    click(".resource-card button", "faithful-32x.zip 복원");
    ASSERT_TRUE(shows("dialog[open] h2", "보관한 파일을 복원할까요?"));
    tick_in_dialog("파일 이동을 확인했습니다.");
    click("dialog[open] button", "확인 후 복원");
    ASSERT_TRUE(shows(".banner.success", "파일 이동을 마쳤습니다."));
    ASSERT_TRUE(shows(".resource-section", "보관한 파일이 없습니다."));
    EXPECT_EQ(vt::read_file(game_dir / "resourcepacks" / "faithful-32x.zip"), pack_zip("faithful"));

    // The game saved both packs; that order is kept as a preset on this PC.
    vt::write_file(game_dir / "options.txt",
                   options_text(R"(["vanilla","file/base-look.zip","file/faithful-32x.zip"])"));
    click(".pack-sections button", "설치 목록");
    ASSERT_TRUE(enabled(".resource-toolbar button", "순서 프리셋"));
    click(".resource-toolbar button", "순서 프리셋");
    ASSERT_TRUE(shows("dialog[open] h2", "리소스팩 순서 프리셋"));
    ASSERT_TRUE(shows("dialog[open] .pack-order-list", "faithful-32x.zip"));
    set_value("dialog[open] input[placeholder=\"예: 건축, PvP\"]", "  건축  ");
    click("dialog[open] button", "현재 조합 저장");
    ASSERT_TRUE(shows("dialog[open] .banner.success", "현재 조합을 저장했습니다."));
    click("dialog[open] button", "확인 창 닫기");

    // The game turned the order round; the preset puts it back.
    const std::string turned =
        options_text(R"(["vanilla","file/faithful-32x.zip","file/base-look.zip"])");
    vt::write_file(game_dir / "options.txt", turned);
    click(".resource-toolbar button", "순서 프리셋");
    ASSERT_TRUE(shows("dialog[open] select option", "건축"));
    set_value("dialog[open] select", "0");
    ASSERT_TRUE(shows("dialog[open]", "options.txt.varuno-packs.bak 한 개로 보관합니다."));
    picture("resources-pack-order");
    click("dialog[open] button", "이 순서로 적용");
    ASSERT_TRUE(
        shows("dialog[open] .banner.success", "건축 적용 완료 · 다음 실행부터 반영됩니다."));
    EXPECT_EQ(vt::read_file(game_dir / "options.txt"),
              options_text(R"(["vanilla","file/base-look.zip","file/faithful-32x.zip"])"));
    EXPECT_EQ(vt::read_file(game_dir / "options.txt.varuno-packs.bak"), turned);
    picture("resources-pack-order-applied");
}

TEST_F(ResourcesWindowTest, AShaderZipFromTheDiskIsReviewedAndAdded) {
    open_tab("셰이더");
    ASSERT_TRUE(shows(".resource-section", "추가한 셰이더이 없습니다."));
    click(".pack-sections button", "Modrinth에서 찾기");
    ASSERT_TRUE(shows(".resource-hit", "Complementary"));
    EXPECT_EQ(shortcut_count(), "6");
    click("[aria-label=\"검색 없이 둘러보기\"] button", "낮은 부하");
    ASSERT_TRUE(shows(".catalog-chips", "카테고리 제거: 낮은 부하 · 제작자 분류"));
    ASSERT_TRUE(shows(".catalog-status", "검색 결과가 없습니다."));
    picture("shaders-browse");

    click(".pack-sections button", "설치 목록");
    hold_add = false;
    click(".resource-toolbar button", "ZIP 파일 추가");
    ASSERT_TRUE(shows("dialog[open] h2", "셰이더 추가 확인"));
    EXPECT_TRUE(shows("dialog[open]", "로컬 파일 · my-shader.zip"));
    EXPECT_TRUE(shows("dialog[open] summary", "파일 SHA-256"));
    tick_in_dialog("추가할 파일과 적용 범위를 확인했습니다.");
    picture("shaders-review");
    click("dialog[open] button", "확인 후 추가");
    ASSERT_TRUE(shows(".resource-card[data-file=\"my-shader.zip\"]", "사용 가능"));
    EXPECT_EQ(vt::read_file(game_dir / "shaderpacks" / "my-shader.zip"),
              vt::read_file(picked.path() / "my-shader.zip"));
    picture("shaders-installed");
}

// A mod job of an earlier run ended well; a resource pack added now fails in its job. The sheet
// says how the add ended in its own tab and shows the old mod job's outcome nowhere.
TEST_F(ResourcesWindowTest, AFailedAddIsShownInItsTabAndAnOldModJobNowhere) {
    auto old = dispatcher.core()->downloads->create_job("mods:" + kInstance);
    ASSERT_TRUE(old) << old.error().message;
    dispatcher.core()->downloads->finish_job(old->id, Status{});
    hold_add = false;
    const std::string old_outcome = "모드 변경을 완료했습니다.";

    open_tab("리소스팩");
    click(".pack-sections button", "Modrinth에서 찾기");
    set_value(".mod-search input", "loose");
    ASSERT_TRUE(shows(".resource-hit", "Loose Look"));
    ASSERT_NO_FATAL_FAILURE(add_loose_look());
    ASSERT_TRUE(shows(".resource-manager [role=alert]",
                      "리소스팩 추가 실패 · ZIP 루트에 pack.mcmeta 또는 shaders/ 구성이 없습니다."));
    EXPECT_EQ(text(".banner.success"), "\"\"");
    EXPECT_EQ(text(".mods-content").find(old_outcome), std::string::npos) << text(".mods-content");
    picture("resources-add-failed");

    // Every other tab, the shader one included, shows neither outcome.
    for (const std::string tab : {"셰이더", "모드 찾기", "설치된 모드 (0)"}) {
        click(".mods-tabs button", tab);
        ASSERT_TRUE(shows(".mods-tabs button[aria-current=page]", tab));
        vt::pump_a_while();
        const std::string shown = text(".mods-content");
        EXPECT_EQ(shown.find(old_outcome), std::string::npos) << tab << ": " << shown;
        EXPECT_EQ(shown.find("추가 실패"), std::string::npos) << tab << ": " << shown;
    }
    click(".mods-tabs button", "리소스팩");
    EXPECT_TRUE(shows(".resource-manager [role=alert]", "리소스팩 추가 실패"));
}

// A failed add never shows the start's banner beside its end, whichever comes first: the job
// ending after the start's reply is drawn, or before that reply reaches the page. A watcher in
// the page notes every moment both stood at once, even one no later effect would undo.
TEST_F(ResourcesWindowTest, AFailedAddNeverShowsItsStartBesideItsEnd) {
    const std::string started =
        "건축 서버에 리소스 추가 작업을 시작했습니다. 다운로드 화면에서 진행 상태를 확인할 수 있습니다.";
    const std::string failed =
        "리소스팩 추가 실패 · ZIP 루트에 pack.mcmeta 또는 shaders/ 구성이 없습니다.";
    hold_add = false;
    open_tab("리소스팩");
    click(".pack-sections button", "Modrinth에서 찾기");
    set_value(".mod-search input", "loose");
    ASSERT_TRUE(shows(".resource-hit", "Loose Look"));
    eval("window.__bothShown = false; window.__jobsSeen = [];"
         "window.__VARUNO_IPC__.listen('launcher:job', (job) => window.__jobsSeen.push(job));"
         "const both = () => Array.from(document.querySelectorAll('.resource-manager [role=alert]'))"
         "  .some((e) => e.textContent.includes('추가 실패')) &&"
         "  Array.from(document.querySelectorAll('.banner.success'))"
         "  .some((e) => e.textContent.includes('추가 작업을 시작했습니다'));"
         "new MutationObserver(() => { if (both()) window.__bothShown = true; })"
         "  .observe(document.body, {subtree: true, childList: true, characterData: true});"
         "return true;");
    struct Order {
        const char* name;
        bool end_after_reply;
    };
    for (const Order order : {Order{"the job ends after the reply is drawn", true},
                              Order{"the job ends before the reply arrives", false}}) {
        SCOPED_TRACE(order.name);
        wait_until_idle();
        hold_end = order.end_after_reply;
        hold_reply = !order.end_after_reply;
        eval("window.__jobsSeen = []; window.__bothShown = false; return true;");
        ASSERT_NO_FATAL_FAILURE(add_loose_look());
        if (order.end_after_reply) {
            ASSERT_TRUE(shows(".banner.success", started));
            picture("resources-add-started");
            hold_end = false;
        } else {
            // The page has the job's end before the start's reply is let go.
            ASSERT_TRUE(vt::pump_until([&] {
                return eval("return window.__jobsSeen.some((j) => j.status === 'failed');") ==
                       "true";
            }));
            hold_reply = false;
        }
        // The start's reply is handled once its review closes.
        ASSERT_TRUE(vt::pump_until(
            [&] { return eval("return document.querySelector('dialog[open]') === null;") == "true"; }));
        ASSERT_TRUE(shows(".resource-manager [role=alert]", failed));
        vt::pump_a_while();
        EXPECT_EQ(text(".banner.success"), "\"\"");
        EXPECT_EQ(eval("return window.__bothShown;"), "false");
        picture(order.end_after_reply ? "resources-add-failed-after-reply"
                                      : "resources-add-failed-before-reply");
    }
}
