// The mods manager in the real window over a real Core against the fake catalog: the catalog
// search, a project's detail and the review of its install with a required dependency, the
// installed list with a mod switched off and on, an update checked and reviewed, and a removal
// reviewed. A reviewed install is applied by the real mod job against the fake file host, shown
// to its end. Each screen is saved as a PNG under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_catalog.hpp"
#include "fakes/fake_https.hpp"
#include "mods/installed.hpp"
#include "mods/mods_folder.hpp"
#include "app/local_mods.hpp"
#include "picked_file.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

const std::string kInstance = "00000000-0000-4000-8000-0000000000a1";

fakes::CatalogWorld world() {
    return {.projects = {{.id = "SODIUM01",
                          .title = "Sodium",
                          .body = "제작자가 쓴 설명입니다.",
                          .description = "렌더링 엔진을 바꿔 프레임을 높입니다.",
                          .author = "jelly",
                          .downloads = 120000},
                         {.id = "INDIUM01",
                          .title = "Indium",
                          .description = "렌더링 확장 라이브러리입니다.",
                          .categories = {"fabric", "library"}},
                         {.id = "FABRICAPI",
                          .title = "Fabric API",
                          .description = "Fabric 모드가 함께 쓰는 라이브러리입니다.",
                          .author = "modmuss",
                          .categories = {"fabric", "library"},
                          .downloads = 90000}},
            .versions = {{.id = "SOD1",
                          .project_id = "SODIUM01",
                          .version_number = "0.5.0",
                          .files = {{.filename = "sodium-0.5.0.jar"}},
                          .dependencies = {{.project_id = "FABRICAPI"}},
                          .changelog = "첫 공개"},
                         {.id = "SOD2",
                          .project_id = "SODIUM01",
                          .version_number = "0.6.0",
                          .files = {{.filename = "sodium-0.6.0.jar"}},
                          .dependencies = {{.project_id = "FABRICAPI"}},
                          .date_published = "2024-03-01T00:00:00Z",
                          .changelog = "성능 개선"},
                         {.id = "IND1",
                          .project_id = "INDIUM01",
                          .version_number = "1.0.2",
                          .files = {{.filename = "indium-1.0.2.jar"}}},
                         {.id = "API1",
                          .project_id = "FABRICAPI",
                          .version_number = "0.92.0",
                          .files = {{.filename = "fabric-api-0.92.0.jar"}}}}};
}

class ModsWindowTest : public vt::WindowHarness {
  protected:
    app::CoreOptions core_options() override { return {.http = https.client_options()}; }

    void SetUp() override {
        vt::WindowHarness::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder = store_fabric_mods_folder(kInstance, "모드 생존");
    }

    // Sodium 0.5.0 and Fabric API from the catalog, Indium installed once as a dependency that
    // nothing needs any more, and a JAR the user put there by hand.
    void install_mods() {
        std::vector<mods::Installed> journal;
        for (const auto& [version, file, project, title, number, automatic] :
             {std::tuple{"SOD1", "sodium-0.5.0.jar", "SODIUM01", "Sodium", "0.5.0", false},
              std::tuple{"API1", "fabric-api-0.92.0.jar", "FABRICAPI", "Fabric API", "0.92.0",
                         false},
              std::tuple{"IND1", "indium-1.0.2.jar", "INDIUM01", "Indium", "1.0.2", true}}) {
            const fakes::ServedFile served = catalog.file(version, file);
            vt::write_file(folder / file, served.bytes);
            mods::Installed entry = mods::manual_install(file, served.bytes.size());
            entry.title = title;
            entry.version = number;
            entry.project_id = project;
            entry.version_id = version;
            entry.sha1 = served.sha1;
            entry.automatic_dependency = automatic;
            journal.push_back(entry);
        }
        vt::write_file(folder / mods::kJournalFileName, mods::write_mods_journal(journal));
        vt::write_file(
            folder / "my-tweaks.jar",
            fakes::build_jar({{"fabric.mod.json", R"({"id":"tweaks","version":"1.0"})"}}).bytes);
    }

    void open_mods() { open_mods_manager("모드 생존"); }

    // The system file dialog answers with the test's own JAR.
    void replace_commands() override {
        vt::write_file(picked.path() / "my-shaders-fix.jar",
                       fakes::build_jar({{"fabric.mod.json", R"({"id":"shadersfix","version":"2.1"})"}})
                           .bytes);
        dispatcher.replace(
            "choose_local_mods",
            [this](app::CommandContext& c) -> app::CommandResult {
                VARUNO_TRY(core, c.core());
                VARUNO_TRY(id, c.args.text("id"));
                vt::PickedFile file(picked.path() / "my-shaders-fix.jar");
                VARUNO_TRY(plan, app::choose_local_mods_body(*core, file, id));
                if (!plan) return app::null_json();
                return app::to_json_text(*plan);
            },
            true);
    }

    // Reviews the open plan with its consent and applies it; true once `done` holds on disk.
    template <class F>
    bool apply_reviewed(const std::string& consent, const std::string& apply, F done) {
        tick_in_dialog(consent);
        click("dialog[open] button", apply);
        return vt::pump_until(done);
    }

    bool pump_until_shown(const std::string& selector) {
        return vt::pump_until([&] {
            return eval("return document.querySelector(" + vt::js_text(selector) + ") !== null;") ==
                   "true";
        });
    }

    fakes::FakeHttps https;
    fakes::FakeCatalog catalog{https, world()};
    fs::path folder;
    vt::TempDir picked;
};

}  // namespace

TEST_F(ModsWindowTest, ACatalogModIsFoundReviewedWithItsDependencyAndApplied) {
    open_mods();
    ASSERT_TRUE(shows(".mod-card", "Sodium"));
    EXPECT_TRUE(shows(".mod-card", "jelly · 다운로드 120,000회"));
    EXPECT_TRUE(shows(".mod-search-tab", "3개 결과 · Modrinth"));
    set_value(".mod-search input", "sodium");
    ASSERT_TRUE(shows(".catalog-chips", "검색어 제거: sodium"));
    ASSERT_TRUE(shows(".mod-search-tab", "1개 결과 · Modrinth"));
    picture("mods-search");

    click(".mod-card button", "Sodium 상세 보기");
    ASSERT_TRUE(shows("dialog[open]", "0.6.0 · 정식 · 2024-03-01"));
    EXPECT_TRUE(shows("dialog[open]", "제작자가 쓴 설명입니다."));
    EXPECT_TRUE(shows("dialog[open]", "대상: 모드 생존 · Minecraft 1.20.1 · Fabric"));
    EXPECT_TRUE(shows("dialog[open]", "sodium-0.6.0.jar"));
    picture("mods-detail");

    click("dialog[open] button", "선택한 버전 설치 검토");
    ASSERT_TRUE(shows("dialog[open] h2", "모드 설치 확인"));
    EXPECT_TRUE(shows("dialog[open] .plan-list", "Fabric API"));
    EXPECT_TRUE(shows("dialog[open]", "변경 목록 2개 · 새로 받을 파일 2개"));
    EXPECT_EQ(eval("return document.querySelector('dialog[open] button.primary').disabled;"),
              "true");
    tick_in_dialog("모드·필수 의존성과 안내를 확인했습니다.");
    picture("mods-review");

    // The real mod job fetches both files from the file host and runs to its end.
    click("dialog[open] button", "확인 후 모드 설치");
    ASSERT_TRUE(shows(".mods-tabs button[aria-current=page]", "설치된 모드"));
    ASSERT_TRUE(shows(".mods-content .notice-line", "모드 변경을 완료했습니다."));
    ASSERT_TRUE(shows(".mods-tabs button", "설치된 모드 (2)"));
    for (const auto& [version, file] :
         {std::pair{"SOD2", "sodium-0.6.0.jar"}, std::pair{"API1", "fabric-api-0.92.0.jar"}})
        EXPECT_EQ(vt::read_file(folder / file), catalog.file(version, file).bytes) << file;
    const auto journal = mods::read_mods_journal(folder).value();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(std::ranges::count_if(journal, [](const auto& e) { return e.automatic_dependency; }),
              1);
    picture("mods-job");
}

TEST_F(ModsWindowTest, ThePerformanceTabChecksTheFixedPerformanceMods) {
    open_mods();
    ASSERT_TRUE(shows(".mods-tabs button", "성능 모드"));
    click(".mods-tabs button", "성능 모드");
    click(".performance-mods button", "성능 모드 확인");
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("return document.querySelectorAll('.performance-list li').length;") == "3";
    }));
    EXPECT_TRUE(shows(".performance-list h4", "Sodium"));
    picture("mods-performance");
}

TEST_F(ModsWindowTest, InstalledModsAreSwitchedUpdatedAndRemovedThroughTheirReviews) {
    install_mods();
    open_mods();
    ASSERT_TRUE(shows(".mods-tabs button", "설치된 모드 (4)"));
    click(".mods-tabs button", "설치된 모드 (4)");
    EXPECT_TRUE(shows(".installed-row", "0.5.0 · Modrinth · 켜짐"));
    EXPECT_TRUE(shows(".installed-row", "수동 설치"));

    click(".installed-row button", "Sodium 끄기");
    ASSERT_TRUE(shows("dialog[open] h3", "Sodium 끄기"));
    click("dialog[open] button", "확인 후 끄기");
    ASSERT_TRUE(shows(".notice-line", "Sodium 모드를 껐습니다."));
    ASSERT_TRUE(shows(".installed-row", "0.5.0 · Modrinth · 꺼짐"));
    EXPECT_TRUE(fs::exists(folder / "sodium-0.5.0.jar.disabled"));
    click(".installed-row button", "Sodium 켜기");
    click("dialog[open] button", "확인 후 켜기");
    ASSERT_TRUE(shows(".notice-line", "Sodium 모드를 켰습니다."));
    ASSERT_TRUE(shows(".installed-row", "0.5.0 · Modrinth · 켜짐"));
    EXPECT_TRUE(fs::exists(folder / "sodium-0.5.0.jar"));

    click(".installed-row button", "Sodium 업데이트 확인");
    ASSERT_TRUE(shows(".update-info", "업데이트 가능: 0.5.0 → 0.6.0"));
    eval(
        "document.querySelector('.installed-row[data-file=\"sodium-0.5.0.jar\"]').scrollIntoView({ "
        "block: 'center' }); return true;");
    picture("mods-installed");
    click(".update-info button", "업데이트 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "모드 업데이트 확인"));
    EXPECT_TRUE(shows("dialog[open] .plan-list", "0.5.0 → 0.6.0"));
    picture("mods-update-review");
    click("dialog[open] button", "취소");

    // A library another mod needs is refused in its own row; the mod itself can go.
    click(".installed-row button", "Fabric API 제거 내용 확인");
    ASSERT_TRUE(
        pump_until_shown(".installed-row[data-file=\"fabric-api-0.92.0.jar\"] .field-error"));
    EXPECT_EQ(eval("return document.querySelector('dialog[open]') === null;"), "true");
    click(".installed-row button", "Sodium 제거 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "모드 제거 확인"));
    EXPECT_TRUE(shows("dialog[open] .plan-list", "sodium-0.5.0.jar"));
    picture("mods-remove-review");
    click("dialog[open] button", "취소");

    // Leftovers are looked for only among files the launcher knows; the hand-made JAR goes first.
    click(".orphan-cleanup button", "정리 후보 찾기");
    ASSERT_TRUE(shows(".orphan-cleanup [role=alert]", "수동 설치·중복 모드가 있거나"));
    fs::remove(folder / "my-tweaks.jar");
    click(".installed-help button", "새로고침");
    ASSERT_TRUE(shows(".mods-tabs button", "설치된 모드 (3)"));
    click(".orphan-cleanup button", "정리 후보 찾기");
    ASSERT_TRUE(shows(".orphan-list", "Indium 1.0.2 · indium-1.0.2.jar"));
    EXPECT_TRUE(
        shows(".orphan-cleanup", "Modrinth 등록 정보상 다른 모드가 참조하지 않는 파일입니다."));
    click(".orphan-list button", "Indium 정리 검토");
    ASSERT_TRUE(shows("dialog[open] h2", "모드 제거 확인"));
    EXPECT_TRUE(shows("dialog[open] .plan-list", "indium-1.0.2.jar"));
    picture("mods-orphan-review");
}

TEST_F(ModsWindowTest, AnUpdateALeftoverRemovalAndALocalJarAreAppliedByTheModJob) {
    install_mods();
    // The leftover search looks only among files the launcher knows.
    fs::remove(folder / "my-tweaks.jar");
    open_mods();
    ASSERT_TRUE(shows(".mods-tabs button", "설치된 모드 (3)"));
    click(".mods-tabs button", "설치된 모드 (3)");

    // An update runs behind its protective backup and replaces the file.
    click(".installed-row button", "Sodium 업데이트 확인");
    ASSERT_TRUE(shows(".update-info", "업데이트 가능: 0.5.0 → 0.6.0"));
    click(".update-info button", "업데이트 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "모드 업데이트 확인"));
    ASSERT_TRUE(apply_reviewed("보호 백업과 모드·필수 의존성 변경을 확인했습니다.", "백업 후 업데이트",
                               [&] { return !fs::exists(folder / "sodium-0.5.0.jar"); }))
        << text(".mods-content");
    ASSERT_TRUE(shows(".mods-content .notice-line", "모드 변경을 완료했습니다."));
    EXPECT_EQ(vt::read_file(folder / "sodium-0.6.0.jar"),
              catalog.file("SOD2", "sodium-0.6.0.jar").bytes);
    ASSERT_TRUE(shows(".installed-row", "0.6.0 · Modrinth · 켜짐"));

    // The dependency nothing needs any more is cleaned up through its removal plan.
    click(".orphan-cleanup button", "정리 후보 찾기");
    ASSERT_TRUE(shows(".orphan-list", "Indium 1.0.2 · indium-1.0.2.jar"));
    click(".orphan-list button", "Indium 정리 검토");
    ASSERT_TRUE(shows("dialog[open] h2", "모드 제거 확인"));
    ASSERT_TRUE(apply_reviewed("보호 백업과 선택한 모드 제거를 확인했습니다.", "백업 후 제거",
                               [&] { return !fs::exists(folder / "indium-1.0.2.jar"); }))
        << text(".mods-content");
    ASSERT_TRUE(shows(".mods-tabs button", "설치된 모드 (2)"));
    picture("mods-orphan-removed");

    // A JAR of the user's own is added after its review.
    click(".mods-context-actions button", "JAR 파일 추가");
    ASSERT_TRUE(shows("dialog[open] h2", "JAR 추가 확인"));
    EXPECT_TRUE(shows("dialog[open] .plan-list", "my-shaders-fix.jar"));
    picture("mods-local-review");
    ASSERT_TRUE(apply_reviewed("선택한 JAR과 출처·의존성 안내를 확인했습니다.", "확인 후 JAR 추가",
                               [&] { return fs::exists(folder / "my-shaders-fix.jar"); }))
        << text(".mods-content");
    ASSERT_TRUE(shows(".mods-tabs button", "설치된 모드 (3)"));
    EXPECT_EQ(vt::read_file(folder / "my-shaders-fix.jar"),
              vt::read_file(picked.path() / "my-shaders-fix.jar"));
    EXPECT_TRUE(shows(".installed-row", "수동 설치"));
    picture("mods-local-added");
}
