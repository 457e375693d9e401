// The modpack tab in the real window over a real Core against the fake catalog and its file
// host: a pack file imported and applied by the mod job, compared, and bound to its catalog
// release; a tracked pack found newer, synced and applied, and a mod damaged by hand repaired and
// applied; the instance's mods exported to a chosen file. Only the file dialogs are stand-ins;
// every screen is saved as a PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/pack_catalog_commands.hpp"
#include "app/commands/pack_export_commands.hpp"
#include "app/commands/pack_source_commands.hpp"
#include "app/commands/pack_tracking_commands.hpp"
#include "app/core.hpp"
#include "app/pack_comparisons.hpp"
#include "fakes/fake_catalog.hpp"
#include "fakes/fake_https.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/installed.hpp"
#include "mods/mods_folder.hpp"
#include "mods/packs/pack_link.hpp"
#include "support/pack_fixture.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
namespace packs = varuno::mods::packs;
using nlohmann::json;

namespace {

const std::string kInstance = "00000000-0000-4000-8000-0000000000b2";
const std::string kPack = "FORESTPK";
const std::string kSettings = "{\"fog\":false}\n";

// Every mod file of the world, made up front so the pack files can name their digests.
const fakes::BuiltJar& jar_of(const std::string& id, const std::string& version) {
    static std::map<std::string, fakes::BuiltJar> made;
    auto [it, fresh] = made.try_emplace(id + version);
    if (fresh)
        it->second =
            fakes::build_jar({{"fabric.mod.json", json{{"id", id}, {"version", version}}.dump()}});
    return it->second;
}
const fakes::BuiltJar& sodium5() {
    return jar_of("sodium", "0.5.0");
}
const fakes::BuiltJar& sodium6() {
    return jar_of("sodium", "0.6.0");
}
const fakes::BuiltJar& api() {
    return jar_of("fabric-api", "0.92.0");
}

// A pack of the two mods and one settings file, read back as bytes.
std::string pack_bytes(const fs::path& folder, const std::string& number, const std::string& sodium,
                       const std::string& sodium_version, const fakes::BuiltJar& sodium_jar) {
    json files = json::array();
    for (const auto& [project, version, file, jar] :
         {std::tuple{"SODIUM01", sodium_version, sodium, &sodium_jar},
          std::tuple{"FABRICAPI", std::string("API1"), std::string("fabric-api-0.92.0.jar"),
                     &api()}}) {
        json entry = vt::pack_index_file("mods/" + file, jar->bytes.size(), jar->sha1, jar->sha512);
        entry["downloads"] = {fakes::kCatalogCdn + "/data/" + project + "/versions/" + version +
                              "/" + file};
        files.push_back(entry);
    }
    json index = vt::pack_index(files);
    index["name"] = "숲속 모험";
    index["versionId"] = number;
    const fs::path path = folder / ("forest-" + number + ".mrpack");
    vt::write_pack(path,
                   {vt::pack_index_entry(index), {"overrides/config/forest.json", kSettings}});
    return vt::read_file(path);
}

// The file dialogs answer with one file each, as if the user picked it.
class PickedFiles : public app::AppHandle {
  public:
    PickedFiles(app::AppHandle& page, fs::path open, fs::path save)
        : page_(page), open_(std::move(open)), save_(std::move(save)) {}
    void emit(std::string_view event, std::string payload) override {
        page_.emit(event, std::move(payload));
    }
    Result<std::optional<fs::path>> choose_file(std::string_view, const app::FileFilter&) override {
        return std::optional(open_);
    }
    Result<std::optional<fs::path>> save_file(std::string_view, std::string_view,
                                              const app::FileFilter&) override {
        return std::optional(save_);
    }

  private:
    app::AppHandle& page_;
    fs::path open_, save_;
};

class PacksWindowTest : public vt::WindowHarness {
  protected:
    app::CoreOptions core_options() override {
        app::CoreOptions options;
        options.http = https.client_options();
        return options;
    }

    fakes::CatalogWorld world() {
        const std::string first =
            pack_bytes(files.path(), "1.0.0", "sodium-0.5.0.jar", "SOD1", sodium5());
        const std::string second =
            pack_bytes(files.path(), "1.1.0", "sodium-0.6.0.jar", "SOD2", sodium6());
        return {
            .projects = {{.id = kPack,
                          .title = "숲속 모험",
                          .project_type = "modpack",
                          .description = "가벼운 탐험 모드팩입니다.",
                          .author = "forest"},
                         {.id = "SODIUM01", .title = "Sodium"},
                         {.id = "FABRICAPI", .title = "Fabric API"}},
            .versions = {{.id = "PV1",
                          .project_id = kPack,
                          .version_number = "1.0.0",
                          .files = {{.filename = "forest-1.0.0.mrpack", .bytes = first}},
                          .date_published = "2024-02-01T00:00:00Z",
                          .changelog = "첫 공개"},
                         {.id = "PV2",
                          .project_id = kPack,
                          .version_number = "1.1.0",
                          .files = {{.filename = "forest-1.1.0.mrpack", .bytes = second}},
                          .date_published = "2024-04-01T00:00:00Z",
                          .changelog = "Sodium 0.6.0"},
                         {.id = "SOD1",
                          .project_id = "SODIUM01",
                          .version_number = "0.5.0",
                          .files = {{.filename = "sodium-0.5.0.jar", .bytes = sodium5().bytes}}},
                         {.id = "SOD2",
                          .project_id = "SODIUM01",
                          .version_number = "0.6.0",
                          .files = {{.filename = "sodium-0.6.0.jar", .bytes = sodium6().bytes}},
                          .date_published = "2024-03-01T00:00:00Z"},
                         {.id = "API1",
                          .project_id = "FABRICAPI",
                          .version_number = "0.92.0",
                          .files = {{.filename = "fabric-api-0.92.0.jar", .bytes = api().bytes}}}}};
    }

    // The built commands with the file dialogs answered: the pack file picked, the export target.
    void replace_commands() override {
        dispatcher.replace(
            "choose_pack_import",
            [this](app::CommandContext& c) -> app::CommandResult {
                VARUNO_TRY(core, c.core());
                PickedFiles picked(c.app(), files.path() / "forest-1.0.0.mrpack", exported());
                VARUNO_TRY(source, app::choose_pack_import_body(*core, picked));
                if (!source) return app::null_json();
                return app::to_json_text(*source);
            },
            true);
        dispatcher.replace(
            "save_pack_export",
            [this](app::CommandContext& c) -> app::CommandResult {
                VARUNO_TRY(core, c.core());
                VARUNO_TRY(plan_id, c.args.text("planId"));
                VARUNO_TRY(accepted, c.args.flag("accepted"));
                PickedFiles picked(c.app(), files.path() / "forest-1.0.0.mrpack", exported());
                VARUNO_TRY(saved, app::save_pack_export_body(*core, picked, plan_id, accepted));
                return saved ? app::to_json_text(*saved) : app::null_json();
            },
            true);
    }

    fs::path exported() const { return saved.path() / "숲속 내보내기.mrpack"; }

    void SetUp() override {
        vt::WindowHarness::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        instances::Instance instance;
        instance.id = kInstance;
        instance.name = "팩 생존";
        instance.version = "1.20.1";
        instance.loader = "fabric";
        instance.loader_version = "0.15.0";
        instance.memory_mb = 4096;
        auto& storage = dispatcher.core()->storage;
        ASSERT_TRUE(instances::upsert_instance(storage, instance));
        folder = mods::resolve_mods_folder(storage, instance).value();
        fs::create_directories(folder);
        game = instances::instance_game_dir(storage, kInstance).value();
    }

    // Sodium and Fabric API as the first release has them, with its settings file.
    void install_first_release() {
        std::vector<mods::Installed> journal;
        for (const auto& [version, file, project, title, number, jar] :
             {std::tuple{"SOD1", "sodium-0.5.0.jar", "SODIUM01", "Sodium", "0.5.0", &sodium5()},
              std::tuple{"API1", "fabric-api-0.92.0.jar", "FABRICAPI", "Fabric API", "0.92.0",
                         &api()}}) {
            vt::write_file(folder / file, jar->bytes);
            mods::Installed entry = mods::manual_install(file, jar->bytes.size());
            entry.title = title;
            entry.version = number;
            entry.project_id = project;
            entry.version_id = version;
            entry.sha1 = jar->sha1;
            journal.push_back(entry);
        }
        vt::write_file(folder / mods::kJournalFileName, mods::write_mods_journal(journal));
        fs::create_directories(game / "config");
        vt::write_file(game / "config" / "forest.json", kSettings);
    }

    // The installed first release bound to its catalog release by the real commands' bodies.
    void bind_first_release() {
        app::Core& core = *dispatcher.core();
        auto source = app::inspect_catalog_pack(core, kInstance, kPack, "PV1");
        ASSERT_TRUE(source) << source.error().message;
        auto comparison = app::compare_pack_with_instance(core, kInstance, source->id, {});
        ASSERT_TRUE(comparison) << comparison.error().message;
        auto bound = app::bind_pack_link(core, kInstance, comparison->id, true);
        ASSERT_TRUE(bound) << bound.error().message;
    }

    std::optional<packs::Link> link_record() {
        return packs::read_pack_link(dispatcher.core()->storage, kInstance).value();
    }

    void open_packs(const std::string& tracked) {
        open_mods_manager("팩 생존");
        ASSERT_TRUE(shows(".mods-tabs button", "모드팩"));
        click(".mods-tabs button", "모드팩");
        ASSERT_TRUE(shows(".tracked-pack", tracked));
    }

    void tick(const std::string& label) {
        ASSERT_EQ(eval("const box = Array.from(document.querySelectorAll('label')).find(l => "
                       "l.textContent.trim().startsWith(" +
                       vt::js_text(label) +
                       "))?.querySelector('input'); if (!box || box.disabled) return false; "
                       "box.click(); return box.checked;"),
                  "true")
            << label;
    }

    bool enabled(const std::string& selector, const std::string& name) {
        return vt::pump_until([&] {
            return eval("const el = Array.from(document.querySelectorAll(" + vt::js_text(selector) +
                        ")).find(e => e.textContent.trim() === " + vt::js_text(name) +
                        "); return !!el && !el.disabled;") == "true";
        });
    }

    bool absent(const std::string& selector) {
        return vt::pump_until([&] {
            return eval("return document.querySelector(" + vt::js_text(selector) + ") === null;") ==
                   "true";
        });
    }

    // Applies the open review with its confirmation ticked, and follows the real mod job until
    // the sheet shows it finished and `landed` holds on disk.
    template <class Landed>
    void apply_review(const std::string& check, const std::string& apply, Landed landed) {
        tick(check);
        ASSERT_TRUE(enabled("dialog[open] button", apply));
        click("dialog[open] button", apply);
        ASSERT_TRUE(absent("dialog[open]"));
        ASSERT_TRUE(shows(".mods-tabs button[aria-current=page]", "설치된 모드"));
        ASSERT_TRUE(vt::pump_until([&] {
            return landed() && !dispatcher.core()->protecting_data.load() &&
                   eval(
                       "return Array.from(document.querySelectorAll('.mods-content "
                       ".notice-line')).some(p => p.textContent.includes('모드 변경을 "
                       "완료했습니다.'));") == "true";
        }));
    }

    bool holds(const std::string& file, const std::string& bytes) {
        return fs::exists(folder / file) && vt::read_file(folder / file) == bytes;
    }

    vt::TempDir files;
    vt::TempDir saved;
    fakes::FakeHttps https;
    fakes::FakeCatalog catalog{https, world()};
    fs::path folder;
    fs::path game;
};

}  // namespace

// A pack file is imported into an empty instance and applied by the mod job; a file carries no
// catalog origin, so nothing is tracked until the same catalog release is compared and bound.
TEST_F(PacksWindowTest, APackFileIsImportedAppliedAndBoundToItsCatalogRelease) {
    open_packs("카탈로그 팩을 보호 적용하면");
    click(".pack-tabs button", "파일 가져오기");
    click(".pack-import button", "모드팩 파일 선택");
    ASSERT_TRUE(shows("dialog[open] h2", "가져올 모드팩 확인"));
    EXPECT_TRUE(shows("dialog[open]", "Minecraft 1.20.1 · Fabric 0.15.0"));
    EXPECT_TRUE(shows("dialog[open]", "현재 환경: Minecraft 1.20.1 · Fabric 0.15.0"));
    EXPECT_TRUE(shows("dialog[open]", "필수 모드 2개"));
    EXPECT_TRUE(shows("dialog[open] .pack-settings", "포함 · config/forest.json"));
    picture("packs-import");

    click("dialog[open] button", "변경 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "모드팩 적용 확인"));
    EXPECT_TRUE(shows("dialog[open] .pack-settings", "추가 · config/forest.json"));
    EXPECT_TRUE(shows("dialog[open]", "변경 목록 2개 · 새로 받을 파일 2개"));
    EXPECT_TRUE(shows("dialog[open] .plan-list", "Fabric API"));
    EXPECT_TRUE(shows("dialog[open]", "모드팩 숲속 모험"));
    picture("packs-import-review");
    apply_review("보호 백업과 모드팩·필수 의존성 변경을 확인했습니다.", "백업 후 모드팩 가져오기",
                 [&] {
                     return holds("sodium-0.5.0.jar", sodium5().bytes) &&
                            holds("fabric-api-0.92.0.jar", api().bytes);
                 });
    ASSERT_TRUE(shows(".mods-tabs button", "설치된 모드 (2)"));
    EXPECT_EQ(vt::read_file(game / "config" / "forest.json"), kSettings);
    EXPECT_FALSE(link_record()) << "a file from disk names no catalog release";
    picture("packs-import-done");

    // The same file compared: it matches, but a local file is never bound.
    click(".mods-tabs button", "모드팩");
    ASSERT_TRUE(shows(".tracked-pack", "카탈로그 팩을 보호 적용하면"));
    click(".pack-actions button", "비교할 모드팩 선택");
    ASSERT_TRUE(shows(".pack-source", "forest-1.0.0.mrpack · 필수 2개 / 선택 0개"));
    click(".pack-actions button", "설치 상태 비교");
    ASSERT_TRUE(shows("dialog[open] h2", "모드팩 차이 미리보기"));
    EXPECT_TRUE(shows("dialog[open]", "누락 0개 · 내용 다름 0개 · 꺼짐 0개"));
    EXPECT_TRUE(enabled("dialog[open] button", "팩 지정 버전 변경 확인"));
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('dialog[open] button'))"
                   ".some(b => b.textContent.trim() === '팩 추적 연결');"),
              "false");
    picture("packs-file-compare");
    click("dialog[open] button", "비교 닫기");
    ASSERT_TRUE(absent("dialog[open]"));

    // The catalog's release of it matches fully and becomes the tracking baseline.
    click(".pack-catalog summary", "Modrinth에서 모드팩 찾기 · 다른 버전 비교");
    ASSERT_TRUE(shows(".pack-catalog", "검색 결과 1개"));
    EXPECT_TRUE(shows(".pack-hits", "forest · 가벼운 탐험 모드팩입니다."));
    picture("packs-catalog");
    click(".pack-hits button", "숲속 모험 버전 보기");
    ASSERT_TRUE(shows("dialog[open]", "1.0.0 · 정식 · 2024-02-01"));
    set_value("dialog[open] select", "PV1");
    click("dialog[open] button", "팩 다운로드·검증 후 비교 준비");
    ASSERT_TRUE(shows(".notice-line", "숲속 모험 1.0.0 선택됨. 아래에서 설치 상태를 비교하세요."));
    EXPECT_TRUE(shows(".pack-source", " · 필수 2개 / 선택 0개"));
    click(".pack-actions button", "설치 상태 비교");
    ASSERT_TRUE(shows("dialog[open] h2", "모드팩 차이 미리보기"));
    EXPECT_TRUE(shows("dialog[open]", "게임·로더 버전: 일치"));
    EXPECT_TRUE(shows("dialog[open] .pack-lines", "내 파일: sodium-0.5.0.jar"));
    EXPECT_TRUE(shows("dialog[open] .pack-settings", "내용 일치 · config/forest.json"));
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('dialog[open] button'))"
                   ".some(b => b.textContent.trim() === '팩 지정 버전 변경 확인');"),
              "false");
    // A tall review opens at its top: its focused content is not tucked under the sticky title.
    EXPECT_EQ(eval("return document.querySelector('dialog[open]').scrollTop;"), "0");
    tick("일치하는 이 팩을 추적 기준으로 연결합니다.");
    picture("packs-compare");
    click("dialog[open] button", "팩 추적 연결");
    ASSERT_TRUE(shows(".tracked-pack", "숲속 모험 · 기준 버전 1.0.0"));
    EXPECT_TRUE(absent("dialog[open]"));
    const auto link = link_record();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->origin.version_id, "PV1");
    EXPECT_EQ(link->files.size(), 2u);
}

// A tracked pack is found newer, synced to that release and applied; then a mod damaged by hand
// is found, planned for repair and fetched again by the mod job.
TEST_F(PacksWindowTest, ATrackedPackIsSyncedToItsNewerReleaseAndADamagedModIsRepaired) {
    install_first_release();
    bind_first_release();
    if (HasFatalFailure()) return;
    open_packs("숲속 모험 · 기준 버전 1.0.0");

    click(".tracked-pack button", "팩 새 버전 확인");
    ASSERT_TRUE(shows(".pack-check", "새 정식 버전: 1.0.0 → 1.1.0"));
    EXPECT_TRUE(shows(".pack-check", "기준과 달라졌거나 없는 파일 0개"));
    EXPECT_TRUE(shows(".pack-check pre", "Sodium 0.6.0"));
    click(".pack-check button", "새 버전 비교 준비");
    ASSERT_TRUE(shows(".pack-source", "숲속 모험 1.1.0"));
    ASSERT_TRUE(enabled(".pack-actions button", "설치 상태 비교"));
    click(".pack-actions button", "설치 상태 비교");
    ASSERT_TRUE(shows("dialog[open] h2", "모드팩 차이 미리보기"));
    EXPECT_TRUE(shows("dialog[open]", "누락 1개 · 내용 다름 0개 · 꺼짐 0개"));
    EXPECT_TRUE(shows("dialog[open]", "비교 대상 밖의 기존 파일 1개"));
    EXPECT_TRUE(shows("dialog[open] .pack-lines", "Sodium · sodium-0.5.0.jar"));
    ASSERT_TRUE(enabled("dialog[open] button", "팩 지정 버전 변경 확인"));
    picture("packs-sync-compare");
    click("dialog[open] button", "팩 지정 버전 변경 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "모드팩 맞추기 확인"));
    EXPECT_TRUE(shows("dialog[open] .plan-list", "0.5.0 → 0.6.0"));
    EXPECT_TRUE(shows("dialog[open]", "변경 목록 2개 · 새로 받을 파일 1개"));
    picture("packs-sync-review");
    apply_review("보호 백업과 팩 지정 버전·필수 의존성 변경을 확인했습니다.",
                 "백업 후 모드팩 맞추기", [&] {
                     return holds("sodium-0.6.0.jar", sodium6().bytes) &&
                            !fs::exists(folder / "sodium-0.5.0.jar");
                 });
    const auto synced = link_record();
    ASSERT_TRUE(synced);
    EXPECT_EQ(synced->origin.version_id, "PV2") << "the applied sync moves the baseline";
    picture("packs-sync-done");

    click(".mods-tabs button", "모드팩");
    ASSERT_TRUE(shows(".tracked-pack", "숲속 모험 · 기준 버전 1.1.0"));
    click(".tracked-pack button", "팩 새 버전 확인");
    ASSERT_TRUE(shows(".pack-check", "연결한 기준보다 새로 게시된 호환 정식 버전이 없습니다."));

    // Fabric API broken by hand: found damaged, ticked, planned, reviewed and fetched again.
    vt::write_file(folder / "fabric-api-0.92.0.jar", "broken");
    const std::string before = packs::write_optional_pack_link(link_record());
    click(".pack-repair button", "누락·손상 파일 검사");
    ASSERT_TRUE(shows(".pack-repair", "2개 검사 · 일치 1개"));
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('.pack-repair button'))"
                   ".find(b => b.textContent.trim() === '선택 파일 복구 검토')?.disabled;"),
              "true")
        << "a damaged file is ticked by hand";
    tick("fabric-api-0.92.0.jar · 내용 변경 또는 손상 · ");
    ASSERT_TRUE(shows(".pack-repair", "복구 대상 1개 · 파일 용량 "));
    eval(
        "document.querySelector('.pack-repair').scrollIntoView({ block: 'center' }); return true;");
    picture("packs-tracked");
    click(".pack-repair button", "선택 파일 복구 검토");
    ASSERT_TRUE(shows("dialog[open] h2", "모드팩 부분 복구 확인"));
    EXPECT_TRUE(shows("dialog[open] .plan-list", "fabric-api-0.92.0.jar"));
    EXPECT_TRUE(shows("dialog[open]", "팩 기록과 SHA-1·SHA-512·크기가 일치하는 선택 파일만"));
    picture("packs-repair-review");
    apply_review("보호 백업과 선택 파일 복구를 확인했습니다.", "백업 후 선택 파일 복구",
                 [&] { return holds("fabric-api-0.92.0.jar", api().bytes); });
    EXPECT_EQ(packs::write_optional_pack_link(link_record()), before) << "a repair keeps the link";
    picture("packs-repair-done");
}

TEST_F(PacksWindowTest, TheInstanceModsAreExportedToTheChosenFile) {
    install_first_release();
    open_packs("카탈로그 팩을 보호 적용하면");
    click(".pack-tabs button", "팩 내보내기");
    set_value(".pack-export-form label:nth-of-type(2) input", "1.0 beta");
    click(".pack-export-form button", "내보낼 내용 확인");
    ASSERT_TRUE(shows(".pack-export [role=alert]",
                      "모드팩 버전은 영문자·숫자와 . _ + - 만 사용할 수 있습니다."));
    set_value(".pack-export-form label:nth-of-type(2) input", "1.0.0");
    click(".pack-export-form button", "내보낼 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "모드팩 내보내기 확인"));
    EXPECT_TRUE(shows("dialog[open]", "팩 생존 1.0.0"));
    EXPECT_TRUE(shows("dialog[open]", "Minecraft 1.20.1 · Fabric 0.15.0 · 모드 2개"));
    EXPECT_TRUE(shows("dialog[open] .plan-list", "fabric-api-0.92.0.jar"));
    tick("포함할 모드와 제외 항목을 확인했습니다.");
    picture("packs-export-review");
    click("dialog[open] button", "모드팩 저장 위치 선택");
    ASSERT_TRUE(
        shows(".pack-export .notice-line", "모드팩을 저장했습니다: " + exported().string()));
    EXPECT_TRUE(absent("dialog[open]"));
    EXPECT_TRUE(fs::exists(exported()));
    picture("packs-export-saved");
}
