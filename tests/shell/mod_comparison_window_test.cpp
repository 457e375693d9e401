// The two mod comparisons in the real window over a real Core: 브이매치 on the friends view, one
// instance's code made from its mods folder and compared with another instance's folder, and
// 브이조합 in the mods manager, three mods (installed, a favourite and one added by link) looked
// up in the fake catalog and their common game versions and loaders ranked. Each screen is saved
// as a PNG under the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_catalog.hpp"
#include "fakes/fake_https.hpp"
#include "instances/instance_store.hpp"
#include "mods/installed.hpp"
#include "mods/mods_folder.hpp"
#include "shell/asset_table.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

const std::string kHome = "00000000-0000-4000-8000-0000000000b1";
const std::string kFriend = "00000000-0000-4000-8000-0000000000b2";

fakes::WorldVersion release(std::string id, std::string project, std::vector<std::string> games,
                            std::vector<std::string> loaders, std::string type = "release") {
    return {.id = id,
            .project_id = project,
            .version_type = std::move(type),
            .game_versions = std::move(games),
            .loaders = std::move(loaders),
            .files = {{.filename = id + ".jar"}}};
}

// Alpha and Beta have releases for 1.20.1 on Fabric and Forge and for 1.19.4 on Fabric; Gamma's
// only release is for 1.19.4, its 1.20.1 build being a beta; Beta's release also covers Forge on
// 1.19.4.
fakes::CatalogWorld world() {
    return {.projects = {{.id = "ALPHA001", .title = "Alpha", .categories = {"fabric", "forge"}},
                         {.id = "BETA0001", .title = "Beta", .categories = {"fabric", "forge"}},
                         {.id = "GAMMA001", .title = "Gamma"}},
            .versions = {release("ALP1", "ALPHA001", {"1.20.1", "1.19.4"}, {"fabric"}),
                         release("ALP2", "ALPHA001", {"1.20.1"}, {"forge"}),
                         release("BET1", "BETA0001", {"1.20.1", "1.19.4"}, {"fabric", "forge"}),
                         release("GAM1", "GAMMA001", {"1.19.4"}, {"fabric"}),
                         release("GAM2", "GAMMA001", {"1.20.1"}, {"fabric"}, "beta")}};
}

class ModComparisonWindowTest : public vt::WindowHarness {
  protected:
    app::CoreOptions core_options() override { return {.http = https.client_options()}; }

    fs::path add_instance(const std::string& id, const std::string& name) {
        instances::Instance instance;
        instance.id = id;
        instance.name = name;
        instance.version = "1.20.1";
        instance.loader = "fabric";
        instance.loader_version = "0.15.11";
        instance.memory_mb = 4096;
        EXPECT_TRUE(instances::upsert_instance(dispatcher.core()->storage, instance));
        fs::path folder = mods::resolve_mods_folder(dispatcher.core()->storage, instance).value();
        fs::create_directories(folder);
        return folder;
    }

    static std::string jar(const std::string& mod) {
        return fakes::build_jar({{"fabric.mod.json", R"({"id":")" + mod + R"(","version":"1.0"})"}})
            .bytes;
    }

    std::string text_of(const std::string& selector) {
        return eval("return document.querySelector(" + vt::js_text(selector) + ")?.value ?? null;");
    }

    fakes::FakeHttps https;
    fakes::FakeCatalog catalog{https, world()};
};

}  // namespace

TEST_F(ModComparisonWindowTest, TwoInstancesCompareTheirMatchCodes) {
    // The friend's side runs Sodium and Iris; mine has Sodium under another name, Iris switched
    // off and a mod of my own.
    const fs::path theirs = add_instance(kFriend, "친구 서버팩");
    vt::write_file(theirs / "sodium.jar", jar("sodium"));
    vt::write_file(theirs / "iris.jar", jar("iris"));
    const fs::path mine = add_instance(kHome, "내 생존");
    vt::write_file(mine / "sodium-renamed.jar", jar("sodium"));
    vt::write_file(mine / "iris.jar.disabled", jar("iris"));
    vt::write_file(mine / "my-tweaks.jar", jar("tweaks"));

    click("#primary-navigation button", "친구");
    ASSERT_TRUE(shows(".vm-panel", "브이매치"));
    click(".vm-open", "브이매치 친구와 모드 맞춰보기");
    ASSERT_TRUE(shows(".vm-body", "대조할 인스턴스"));
    set_value(".vm-body select", kFriend);
    click(".vm-match button", "내 코드 만들기");
    ASSERT_TRUE(shows(".vm-share", "내 활성 모드 2개"));
    const std::string code = text_of(".vm-share textarea");
    ASSERT_TRUE(code.starts_with("\"VM1:1.20.1:fabric:0.15.11:")) << code;
    EXPECT_EQ(code.size(), std::string("VM1:1.20.1:fabric:0.15.11:").size() + 2 * 16 + 9 + 2);
    eval("document.querySelector('.vm-panel').scrollIntoView({ block: 'start' }); return true;");
    picture("mod-match-code");

    set_value(".vm-body select", kHome);
    ASSERT_TRUE(vt::pump_until(
        [&] { return eval("return document.querySelector('.vm-share') === null;") == "true"; }));
    set_value(".vm-match textarea", nlohmann::json::parse(code).get<std::string>());
    click(".vm-match button", "친구와 대조하기");
    ASSERT_TRUE(shows(".vm-diff", "모드 구성이 달라요"));
    EXPECT_TRUE(shows(".vm-diff", "둘 다 켠 모드 1개 · 친구가 켠 모드 2개"));
    EXPECT_TRUE(shows(".vm-diff", "내가 꺼 둔 모드 1개iris.jar.disabled"));
    EXPECT_TRUE(shows(".vm-diff", "나만 켠 모드 1개my-tweaks.jar"));
    EXPECT_EQ(eval("return document.querySelector('.vm-diff').textContent.includes('내 폴더에 없는 "
                   "지문');"),
              "false");
    EXPECT_TRUE(shows(".vm-share", "내 활성 모드 2개"));
    EXPECT_NE(text_of(".vm-share textarea"), code);
    eval("document.querySelector('.vm-results').scrollIntoView({ block: 'start' }); return true;");
    picture("mod-match-compare");
}

TEST_F(ModComparisonWindowTest, ThreeModsRankTheirCommonVersions) {
    const fs::path folder = add_instance(kHome, "모드 생존");
    const fakes::ServedFile served = catalog.file("ALP1", "ALP1.jar");
    vt::write_file(folder / "ALP1.jar", served.bytes);
    mods::Installed entry = mods::manual_install("ALP1.jar", served.bytes.size());
    entry.title = "Alpha";
    entry.version = "1.0.0";
    entry.project_id = "ALPHA001";
    entry.version_id = "ALP1";
    entry.sha1 = served.sha1;
    vt::write_file(folder / mods::kJournalFileName, mods::write_mods_journal({entry}));
    ASSERT_EQ(eval("localStorage.setItem('varuno.catalog-library.mod.favorites', JSON.stringify(["
                   "{ project_id: 'BETA0001', title: 'Beta' }])); return true;"),
              "true");

    open_mods_manager("모드 생존");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(shows(".mods-tabs button", "설치된 모드 (1)"));
    click(".mods-tabs button", "브이조합");
    ASSERT_TRUE(shows(".combinations", "공통 정식 버전 찾기"));
    ASSERT_TRUE(shows(".combinations-candidates", "Alpha설치됨"));
    EXPECT_TRUE(shows(".combinations-candidates", "Beta즐겨찾기"));

    set_value(".combinations-link input", "https://modrinth.com/mod/GAMMA001");
    click(".combinations-link button", "추가");
    ASSERT_TRUE(shows(".combinations-candidates", "Gamma링크"));
    click(".combinations-candidates input", "Alpha 비교");
    click(".combinations-candidates input", "Beta 비교");
    ASSERT_TRUE(shows(".combinations-choice", "모드 선택 · 3 / 8"));
    click(".combinations-report button", "공통 버전 찾기");
    ASSERT_TRUE(shows(".combinations-result", "모두 갖춘 조합 1개"));
    EXPECT_EQ(
        eval("return Array.from(document.querySelectorAll('.combinations-rows li'), li => "
             "li.textContent).join('|');"),
        "\"1.19.4 · Fabric3 / 3|1.20.1 · Fabric현재 환경2 / 3정식판 미확인: Gamma|"
        "1.20.1 · Forge2 / 3정식판 미확인: Gamma|1.19.4 · Forge1 / 3정식판 미확인: Gamma, Alpha\"");
    picture("mods-combinations");

    click(".combinations-chips button", "Gamma 비교에서 빼기");
    ASSERT_TRUE(shows(".combinations-result", "모두 갖춘 조합 3개"));
    EXPECT_TRUE(shows(".combinations-rows li.best", "1.20.1 · Fabric현재 환경2 / 2"));
}

// The finder is fetched the first time its tab is shown: a chunk and a style sheet of its own,
// none of its texts in the main bundle.
TEST(CombinationsChunk, ComesApartFromTheMainBundle) {
    const auto table = shell::embedded_assets();
    std::optional<std::string> chunk;
    bool style = false;
    std::optional<std::string> main;
    for (const shell::AssetEntry& entry : table) {
        const std::string_view key = entry.key;
        if (key.starts_with("/assets/Combinations-") && key.ends_with(".js"))
            chunk = shell::read_asset(table, key);
        if (key.starts_with("/assets/Combinations-") && key.ends_with(".css")) style = true;
        if (key.starts_with("/assets/index-") && key.ends_with(".js"))
            main = shell::read_asset(table, key);
    }
    ASSERT_TRUE(chunk);
    ASSERT_TRUE(main);
    EXPECT_TRUE(style);
    const std::string heading = "공통 정식 버전 찾기";
    EXPECT_NE(chunk->find(heading), std::string::npos);
    EXPECT_EQ(main->find(heading), std::string::npos);
}
