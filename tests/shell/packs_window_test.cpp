// The modpack tab in the real window over a real Core against the fake catalog: a catalog pack
// found, prepared and compared with the installed files, bound as the tracking baseline, checked
// for a newer release that is compared and planned as a sync, and a damaged file planned for
// repair; a pack file chosen, reviewed and planned as an import, and compared; the instance's
// mods exported to a chosen file. The link, check, repair and import or sync planning commands
// are answered by stand-ins shaped as their records; every screen is saved as a PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/commands/pack_export_commands.hpp"
#include "app/commands/pack_source_commands.hpp"
#include "fakes/fake_catalog.hpp"
#include "fakes/fake_https.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/installed.hpp"
#include "mods/mod_plan_records.hpp"
#include "mods/mods_folder.hpp"
#include "mods/packs/catalog/pack_catalog.hpp"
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

mods::Planned planned(const std::string& project, const std::string& version,
                      const std::string& title, const std::string& number, const std::string& file,
                      const fakes::BuiltJar& jar) {
    mods::Planned p;
    p.project_id = project;
    p.version_id = version;
    p.title = title;
    p.version = number;
    p.license = "MIT";
    p.file_name = file;
    p.url = fakes::kCatalogCdn + "/data/" + project + "/versions/" + version + "/" + file;
    p.sha1 = jar.sha1;
    p.sha512 = jar.sha512;
    p.bytes = jar.bytes.size();
    return p;
}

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

    void record(const std::string& name, const json& args) {
        std::lock_guard lock(mutex);
        calls.push_back({{"name", name}, {"args", args}});
    }
    std::vector<json> calls_of(const std::string& name) {
        std::lock_guard lock(mutex);
        std::vector<json> found;
        for (const json& c : calls)
            if (c["name"] == name) found.push_back(c["args"]);
        return found;
    }

    static app::JsonText answer(const auto& value) { return app::to_json_text(value); }
    static json parsed(const auto& value) { return json::parse(answer(value).text); }

    packs::Link link() const {
        packs::Link made;
        made.origin = {kPack, "PV1", "1.0.0", "2024-02-01T00:00:00+00:00"};
        made.name = "숲속 모험";
        made.dependencies = {{"fabric-loader", "0.15.0"}, {"minecraft", "1.20.1"}};
        made.files = {
            {"mods/sodium-0.5.0.jar", sodium5().bytes.size(), sodium5().sha1, sodium5().sha512},
            {"mods/fabric-api-0.92.0.jar", api().bytes.size(), api().sha1, api().sha512}};
        made.linked_at = "2024-05-01T09:00:00+00:00";
        return made;
    }

    mods::ModPlan plan(mods::ModAction action, std::vector<mods::Planned> mods) const {
        mods::ModPlan made;
        made.action = action;
        made.id = "00000000-0000-4000-8000-00000000f00" + std::to_string(static_cast<int>(action));
        made.instance_id = kInstance;
        made.mods = std::move(mods);
        made.revision = "r";
        return made;
    }

    // The commands another piece of the back end brings; each answers as its record reads.
    void attach_test_commands() override {
        dispatcher.add("tracked_pack", [this](app::CommandContext& c) -> app::CommandResult {
            record("tracked_pack", c.args.raw());
            std::lock_guard lock(mutex);
            return bound ? answer(link()) : app::null_json();
        });
        dispatcher.add("bind_tracked_pack", [this](app::CommandContext& c) -> app::CommandResult {
            record("bind_tracked_pack", c.args.raw());
            std::lock_guard lock(mutex);
            bound = true;
            return answer(link());
        });
        dispatcher.add("check_tracked_pack", [this](app::CommandContext& c) -> app::CommandResult {
            record("check_tracked_pack", c.args.raw());
            const packs::ReleaseEntry candidate{
                "PV2", "1.1.0", "release", "2024-04-01T00:00:00Z", "Sodium 0.6.0", 0};
            return app::JsonText{json{{"link", parsed(link())},
                                      {"available", true},
                                      {"candidate", parsed(candidate)},
                                      {"changed_files", 1},
                                      {"checked_at", "2024-05-02T12:30:00+00:00"}}
                                     .dump()};
        });
        dispatcher.add("inspect_pack_repair", [this](app::CommandContext& c) -> app::CommandResult {
            record("inspect_pack_repair", c.args.raw());
            return app::JsonText{json::array({{{"name", "sodium-0.5.0.jar"},
                                               {"status", "damaged"},
                                               {"bytes", sodium5().bytes.size()},
                                               {"local_sha512", std::string(128, 'c')},
                                               {"expected_sha512", sodium5().sha512}},
                                              {{"name", "fabric-api-0.92.0.jar"},
                                               {"status", "matched"},
                                               {"bytes", api().bytes.size()},
                                               {"local_sha512", api().sha512},
                                               {"expected_sha512", api().sha512}}})
                                     .dump()};
        });
        dispatcher.add("plan_pack_repair", [this](app::CommandContext& c) -> app::CommandResult {
            record("plan_pack_repair", c.args.raw());
            auto made = plan(
                mods::ModAction::repair,
                {planned("SODIUM01", "SOD1", "Sodium", "0.5.0", "sodium-0.5.0.jar", sodium5())});
            made.warnings = {
                "팩 기록과 SHA-1·SHA-512·크기가 일치하는 선택 파일만 복구합니다. "
                "월드·설정·관계없는 모드와 비활성 모드는 유지합니다."};
            return answer(made);
        });
        dispatcher.add("plan_pack_sync", [this](app::CommandContext& c) -> app::CommandResult {
            record("plan_pack_sync", c.args.raw());
            auto made = plan(mods::ModAction::sync, {planned("SODIUM01", "SOD2", "Sodium", "0.6.0",
                                                             "sodium-0.6.0.jar", sodium6())});
            mods::Installed old = mods::manual_install("sodium-0.5.0.jar", sodium5().bytes.size());
            old.project_id = "SODIUM01";
            old.title = "Sodium";
            old.version = "0.5.0";
            made.replacements = {old};
            return answer(made);
        });
        dispatcher.add("plan_pack_import", [this](app::CommandContext& c) -> app::CommandResult {
            record("plan_pack_import", c.args.raw());
            auto made =
                plan(mods::ModAction::import,
                     {planned("SODIUM01", "SOD1", "Sodium", "0.5.0", "sodium-0.5.0.jar", sodium5()),
                      planned("FABRICAPI", "API1", "Fabric API", "0.92.0", "fabric-api-0.92.0.jar",
                              api())});
            mods::ConfigChange settings;
            settings.path = "config/forest.json";
            settings.status = "add";
            settings.bytes = kSettings.size();
            made.configuration = {settings};
            return answer(made);
        });
    }

    // The built commands with the file dialogs answered: the pack file picked, the export target.
    void replace_commands() override {
        dispatcher.add(
            "choose_pack_import",
            [this](app::CommandContext& c) -> app::CommandResult {
                VARUNO_TRY(core, c.core());
                PickedFiles picked(c.app(), files.path() / "forest-1.0.0.mrpack", exported());
                VARUNO_TRY(source, app::choose_pack_import_body(*core, picked));
                if (!source) return app::null_json();
                return app::to_json_text(*source);
            },
            true);
        dispatcher.add(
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
        const fs::path folder = mods::resolve_mods_folder(storage, instance).value();
        fs::create_directories(folder);
        // Sodium and Fabric API as the first release has them, with its settings file.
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
        const fs::path game = instances::instance_game_dir(storage, kInstance).value();
        fs::create_directories(game / "config");
        vt::write_file(game / "config" / "forest.json", kSettings);
    }

    void open_packs() {
        click("#primary-navigation button", "인스턴스");
        ASSERT_TRUE(shows(".instances-section", "팩 생존"));
        click(".instance-card button", "팩 생존 설정");
        ASSERT_TRUE(shows(".management-screen h1", "인스턴스 설정"));
        click(".editor-tools button", "모드 관리");
        ASSERT_TRUE(shows(".management-screen h1", "모드 관리"));
        ASSERT_TRUE(shows(".mods-tabs button", "모드팩"));
        click(".mods-tabs button", "모드팩");
        ASSERT_TRUE(shows(".tracked-pack", "카탈로그 팩을 보호 적용하면"));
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

    vt::TempDir files;
    vt::TempDir saved;
    fakes::FakeHttps https;
    fakes::FakeCatalog catalog{https, world()};
    std::mutex mutex;
    std::vector<json> calls;
    bool bound = false;
};

}  // namespace

TEST_F(PacksWindowTest, ACatalogPackIsComparedBoundCheckedSyncedAndRepaired) {
    open_packs();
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
    EXPECT_TRUE(shows("dialog[open]", "누락 0개 · 내용 다름 0개 · 꺼짐 0개"));
    EXPECT_TRUE(shows("dialog[open] .pack-lines", "내 파일: sodium-0.5.0.jar"));
    EXPECT_TRUE(shows("dialog[open] .pack-settings", "내용 일치 · config/forest.json"));
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('dialog[open] button'))"
                   ".some(b => b.textContent.trim() === '팩 지정 버전 변경 확인');"),
              "false");
    tick("일치하는 이 팩을 추적 기준으로 연결합니다.");
    picture("packs-compare");
    click("dialog[open] button", "팩 추적 연결");
    ASSERT_TRUE(shows(".tracked-pack", "숲속 모험 · 기준 버전 1.0.0"));
    ASSERT_EQ(calls_of("bind_tracked_pack").size(), 1u);
    EXPECT_EQ(calls_of("bind_tracked_pack")[0]["accepted"], true);
    EXPECT_TRUE(calls_of("bind_tracked_pack")[0]["comparisonId"].is_string());

    click(".tracked-pack button", "팩 새 버전 확인");
    ASSERT_TRUE(shows(".pack-check", "새 정식 버전: 1.0.0 → 1.1.0"));
    EXPECT_TRUE(shows(".pack-check", "기준과 달라졌거나 없는 파일 1개"));
    click(".pack-repair button", "누락·손상 파일 검사");
    ASSERT_TRUE(shows(".pack-repair", "2개 검사 · 일치 1개"));
    tick("sodium-0.5.0.jar · 내용 변경 또는 손상 · ");
    ASSERT_TRUE(shows(".pack-repair", "복구 대상 1개 · 파일 용량 "));
    picture("packs-tracked");
    click(".pack-repair button", "선택 파일 복구 검토");
    ASSERT_TRUE(shows("dialog[open] h2", "모드팩 부분 복구 확인"));
    EXPECT_TRUE(shows("dialog[open] .plan-list", "sodium-0.5.0.jar"));
    const std::vector<json> repaired = calls_of("plan_pack_repair");
    ASSERT_EQ(repaired.size(), 1u);
    EXPECT_EQ(repaired[0]["selected"], json::array({{{"name", "sodium-0.5.0.jar"},
                                                     {"local_sha512", std::string(128, 'c')},
                                                     {"expected_sha512", sodium5().sha512}}}));
    picture("packs-repair-review");
    click("dialog[open] button", "취소");
    ASSERT_TRUE(absent("dialog[open]"));

    // The newer release is downloaded, compared and planned as a sync.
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
    ASSERT_EQ(calls_of("plan_pack_sync").size(), 1u);
    EXPECT_TRUE(calls_of("plan_pack_sync")[0]["comparisonId"].is_string());
    picture("packs-sync-review");
}

TEST_F(PacksWindowTest, APackFileIsReviewedPlannedAsAnImportAndCompared) {
    open_packs();
    click(".pack-tabs button", "파일 가져오기");
    click(".pack-import button", "모드팩 파일 선택");
    ASSERT_TRUE(shows("dialog[open] h2", "가져올 모드팩 확인"));
    EXPECT_TRUE(shows("dialog[open]", "fabric-loader 0.15.0 · minecraft 1.20.1"));
    EXPECT_TRUE(shows("dialog[open]", "현재 환경: Minecraft 1.20.1 · fabric 0.15.0"));
    EXPECT_TRUE(shows("dialog[open]", "필수 모드 2개"));
    EXPECT_TRUE(shows("dialog[open] .pack-settings", "포함 · config/forest.json"));
    picture("packs-import");
    click("dialog[open] button", "변경 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "모드팩 적용 확인"));
    EXPECT_TRUE(shows("dialog[open] .pack-settings", "추가 · config/forest.json"));
    EXPECT_TRUE(shows("dialog[open]", "변경 목록 2개"));
    const std::vector<json> imported = calls_of("plan_pack_import");
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0]["optional"], json::array());
    EXPECT_EQ(imported[0]["id"], kInstance);
    picture("packs-import-review");
    click("dialog[open] button", "취소");
    ASSERT_TRUE(absent("dialog[open]"));

    // The same file compared: it matches, but a local file is never bound.
    click(".pack-tabs button", "찾기·업데이트");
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
}

TEST_F(PacksWindowTest, TheInstanceModsAreExportedToTheChosenFile) {
    open_packs();
    click(".pack-tabs button", "팩 내보내기");
    set_value(".pack-export-form label:nth-of-type(2) input", "1.0 beta");
    click(".pack-export-form button", "내보낼 내용 확인");
    ASSERT_TRUE(shows(".pack-export [role=alert]",
                      "모드팩 버전은 영문자·숫자와 . _ + - 만 사용할 수 있습니다."));
    set_value(".pack-export-form label:nth-of-type(2) input", "1.0.0");
    click(".pack-export-form button", "내보낼 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "모드팩 내보내기 확인"));
    EXPECT_TRUE(shows("dialog[open]", "팩 생존 1.0.0"));
    EXPECT_TRUE(shows("dialog[open]", "Minecraft 1.20.1 · fabric 0.15.0 · 모드 2개"));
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
