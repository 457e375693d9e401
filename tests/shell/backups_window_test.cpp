// Backups in the real window over a real Core: an instance backup's mods against the current
// ones (a backup made, the mods folder changed, and the comparison shown with what was added,
// what is missing and what changed under the same name), and the batch sheet's manual backup of
// the isolated instances, the shared one held back. The screens are saved as PNGs.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "backups/snapshot_list.hpp"
#include "instances/instance_store.hpp"
#include "instances/lifecycle.hpp"
#include "storage/storage_tree.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

using vt::js_text;

class BackupsWindowTest : public vt::WindowHarness {
protected:
    std::string make_instance(const std::string& name) {
        instances::InstanceInput input;
        input.name = name;
        input.version = "1.21.1";
        input.memory_mb = 4096;
        auto made = instances::create_instance_record(dispatcher.core()->storage, input);
        EXPECT_TRUE(made) << made.error().message;
        return made ? made->id : "";
    }

    std::size_t backups_of(const std::string& id) {
        auto list = backups::list_snapshots(dispatcher.core()->storage, "instance", id);
        EXPECT_TRUE(list) << list.error().message;
        return list ? list->summaries.size() : 0;
    }
};

TEST_F(BackupsWindowTest, ABackupsModsAreComparedWithTheCurrentOnes) {
    const std::string id = make_instance("모드 실험");
    ASSERT_FALSE(id.empty());
    const fs::path mods =
        dispatcher.core()->storage.data_root / "instances" / id / "minecraft" / "mods";
    fs::create_directories(mods);
    vt::write_file(mods / "sodium.jar", "sodium 1");
    vt::write_file(mods / "lithium.jar", "lithium");
    vt::write_file(mods / "iris.jar", "iris");

    ASSERT_NO_FATAL_FAILURE(open_instance_tool("모드 실험", "백업과 복원", "인스턴스 백업"));
    ASSERT_TRUE(shows(".backup-panel", "아직 만든 백업이 없습니다."));
    set_value(".backup-create input", "모드를 바꾸기 전");
    click(".backup-create button", "백업 만들기");
    ASSERT_TRUE(shows(".backup-panel .banner", "백업을 만들고 파일 무결성을 확인했습니다."));
    ASSERT_TRUE(shows(".backup-entry", "모드를 바꾸기 전"));

    // One mod added, one gone, one changed under its name; a disabled one is not compared.
    vt::write_file(mods / "fabric-api.jar", "api");
    fs::remove(mods / "lithium.jar");
    vt::write_file(mods / "sodium.jar", "sodium 2");
    vt::write_file(mods / "iris.jar.disabled", "iris");
    fs::remove(mods / "iris.jar");

    click(".backup-entry button", "현재 모드와 비교");
    const std::string region = "[aria-label=\"선택한 백업과 현재 모드 비교\"]";
    ASSERT_TRUE(shows(region + " h3", "선택한 백업 기록 → 비교 시점의 모드"));
    const json sections = json::parse(
        eval("return Array.from(document.querySelectorAll(" + js_text(region + " details") +
             ")).map(d => { d.open = true; return [d.querySelector('summary').textContent,"
             " Array.from(d.querySelectorAll('li')).map(li => li.textContent)]; });"));
    EXPECT_EQ(sections, json::parse(R"([["추가 1개", ["fabric-api.jar"]],
                                        ["빠짐 2개", ["iris.jar", "lithium.jar"]],
                                        ["같은 이름 · 내용 변경 1개", ["sodium.jar"]]])"))
        << sections.dump();
    ASSERT_EQ(eval("document.querySelector(" + js_text(region) +
                   ").scrollIntoView({ block: 'center' }); return true;"),
              "true");
    picture("instance-backup-mods");

    click(region + " button", "비교 닫기");
    EXPECT_TRUE(vt::pump_until([&] {
        return eval("return document.querySelector(" + js_text(region) + ") === null;") == "true";
    }));
}

TEST_F(BackupsWindowTest, TheBatchSheetBacksUpTheIsolatedInstancesOneByOne) {
    const std::string wild = make_instance("야생 생존");
    const std::string build = make_instance("건축 놀이터");
    instances::Instance shared;
    shared.id = vt::kInstanceA;
    shared.name = "함께 쓰는 세계";
    shared.version = "1.21.1";
    shared.memory_mb = 4096;
    shared.loader = "vanilla";
    shared.environment.mode = std::string(instances::kIntegratedMode);
    ASSERT_TRUE(instances::upsert_instance(dispatcher.core()->storage, shared));

    click("#primary-navigation button", "인스턴스");
    ASSERT_TRUE(shows(".instances-section", "함께 쓰는 세계"));
    click(".instance-filters button", "한꺼번에 관리");
    ASSERT_TRUE(shows(".management-heading", "한꺼번에 관리"));
    // Ticked under RAM, the shared instance is held back while the backup is chosen.
    set_value("select[aria-label='일괄 작업']", "ram");
    ASSERT_EQ(eval("const boxes = document.querySelectorAll('.batch-rows input[type=checkbox]');"
                   " boxes.forEach(b => b.click()); return boxes.length;"),
              "3");
    // A disabled option would still take the change: the choice must be open to the player.
    EXPECT_EQ(eval("return document.querySelector(\"select[aria-label='일괄 작업'] option[value=backup]\")?.disabled ?? null;"),
              "false");
    set_value("select[aria-label='일괄 작업']", "backup");
    ASSERT_TRUE(shows(".batch-sheet", "전체 3 · 선택 2"));
    // Held back, not succeeded: the shared row's pill is neutral, not the action colour.
    EXPECT_EQ(eval("return getComputedStyle(document.querySelector('.batch-rows .pill')).backgroundColor;"),
              "\"rgba(0, 0, 0, 0)\"");
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('.batch-rows label')).map(l =>"
                   " `${l.querySelector('strong').textContent}:${l.querySelector('input').disabled}:"
                   "${l.querySelector('.pill')?.textContent ?? ''}`).join(',');"),
              "\"야생 생존:false:,건축 놀이터:false:,함께 쓰는 세계:true:공유 환경\"");
    EXPECT_TRUE(shows(".batch-sheet", "분리 환경만 백업하며 기존 백업은 유지합니다."));
    picture("batch-backup-choose");
    click(".management-footer button", "선택 내용 검토");
    ASSERT_TRUE(shows(".management-heading", "변경 내용 확인"));
    EXPECT_EQ(eval("return document.querySelectorAll('.batch-review li').length;"), "2");
    EXPECT_TRUE(shows(".batch-review", "분리 환경 백업 생성"));
    click(".management-footer button", "2개 백업 만들기");
    ASSERT_TRUE(shows(".management-heading", "처리 결과")) << text(".batch-sheet");
    EXPECT_TRUE(shows(".batch-sheet", "완료 2 · 미적용 0")) << text(".batch-sheet");
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('.batch-review li')).map(l => l.textContent).join(',');"),
              "\"야생 생존백업 완료,건축 놀이터백업 완료\"");
    picture("batch-backup-results");
    EXPECT_EQ(backups_of(wild), 1u);
    EXPECT_EQ(backups_of(build), 1u);
    EXPECT_EQ(backups_of(vt::kInstanceA), 0u);
    auto made = backups::list_snapshots(dispatcher.core()->storage, "instance", wild);
    ASSERT_TRUE(made && !made->summaries.empty());
    EXPECT_EQ(made->summaries.front().description, "한꺼번에 관리 · 수동 백업");
}

}  // namespace
