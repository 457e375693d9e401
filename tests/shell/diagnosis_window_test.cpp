// The diagnosis sheet in the real window over a real Core, after real failed runs of the
// stand-in game on the machine's Java: one built for a newer Java than the runtime reads, one
// that runs out of heap. Each finding shows its evidence and its button opens the screen that
// helps. 브이앵커 saves a baseline of a Fabric instance and compares a later state with it. Each
// screen is saved as a PNG under the build folder. The logs of the two runs are kept as the
// fixture cases stand_in_*.log of the diagnosis table.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fakes/java_stand_in.hpp"
#include "instances/instance_store.hpp"
#include "platform/random.hpp"
#include "stand_in_launch.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The class-file version Java 21 writes; the machine's Java 17 refuses it before main().
constexpr unsigned char kJava21ClassVersion = 65;

class DiagnosisWindowTest : public vt::WindowHarness {
  protected:
    static void SetUpTestSuite() {
        WindowHarness::SetUpTestSuite();
        stand_in.emplace();
        client_jar = vt::build_stand_in_game(stand_in->path());
        ASSERT_FALSE(client_jar.empty());
        const fs::path classes = stand_in->path() / "classes";
        // The same game marked as built for Java 21: bytes 6 and 7 of a class file hold its
        // major version.
        std::string main_class = vt::read_file(classes / "FakeGame.class");
        main_class[6] = 0;
        main_class[7] = static_cast<char>(kJava21ClassVersion);
        vt::write_file(classes / "FakeGame.class", main_class);
        ASSERT_TRUE(vt::pack_java_stand_in(classes, stand_in->path() / "newer.jar"));
        newer_jar = vt::read_file(stand_in->path() / "newer.jar");
    }
    static void TearDownTestSuite() { stand_in.reset(); }

    void add_launchable(const std::string& name, const std::string& jar,
                        std::vector<std::string> jvm_args = {}) {
        vt::add_launchable_stand_in(dispatcher.core()->storage, name, jar, std::move(jvm_args));
    }

    void launch_and_fail(const std::string& name) {
        ASSERT_TRUE(shows(".library-launch h2", name));
        click(".library-launch button", "선택 인스턴스 플레이");
        ASSERT_TRUE(shows(".launch-failed", "Minecraft가 종료 코드 1로 종료되었습니다."));
    }

    std::string finding_ids() {
        return eval(
            "return Array.from(document.querySelectorAll('.diagnosis-finding'), f => "
            "f.dataset.finding).join(',');");
    }

    static inline std::optional<vt::TempDir> stand_in;
    static inline std::string client_jar;
    static inline std::string newer_jar;
};

}  // namespace

TEST_F(DiagnosisWindowTest, AGameBuiltForANewerJavaIsDiagnosedFromTheLaunchCard) {
    add_launchable("새 Java용 게임", newer_jar);
    launch_and_fail("새 Java용 게임");
    click(".launch-failed button", "문제 진단");
    ASSERT_TRUE(shows("#management-host h1", "문제 진단"));
    // The Linux build hands no case to a local AI helper.
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('#management-host button'))"
                   ".some(b => b.textContent.includes('로컬 AI로 설명 보기'));"),
              "false");
    ASSERT_TRUE(
        shows(".diagnosis-finding",
              "Java 21 이상을 요구하며, 현재 런타임은 Java 17 클래스까지만 읽을 수 있습니다."));
    EXPECT_EQ(finding_ids(), "\"java_version\"");
    EXPECT_TRUE(shows(".diagnosis-evidence pre", "class file version 65.0"));
    EXPECT_TRUE(shows(".diagnosis-finding h4", "권장 조치"));
    picture("diagnosis-java-version");

    click(".diagnosis-finding button", "Java 설정 열기");
    ASSERT_TRUE(shows(".topbar .location", "Java"));
    EXPECT_EQ(eval("return document.querySelector('#management-host h1') === null;"), "true");
}

TEST_F(DiagnosisWindowTest, AGameOutOfHeapIsDiagnosedFromItsJobRowAndLeadsToTheEditor) {
    add_launchable("메모리 부족 게임", client_jar,
                   {"-XX:MinHeapSize=8m", "-XX:InitialHeapSize=8m", "-XX:MaxHeapSize=32m",
                    "-Dfakegame.hog=1"});
    launch_and_fail("메모리 부족 게임");
    click(".nav-item", "다운로드");
    ASSERT_TRUE(shows(".job .pill", "실패"));
    // Installing the files again is no help for a game out of memory, and the failed row draws
    // no bar that could read as done; the speed limit names no AI helper files where the helper
    // is hidden.
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('.job button')).map(b => b.textContent.trim()).join(',');"),
              "\"문제 진단\"");
    EXPECT_EQ(eval("const row = document.querySelector('.job[data-status=\"failed\"]');"
                   "return row !== null && row.querySelector('progress') === null;"),
              "true");
    EXPECT_TRUE(shows(".download-controls", "게임·모드·리소스·Java 설치 파일의 합산 속도입니다."));
    EXPECT_EQ(text(".download-controls").find("로컬 AI"), std::string::npos);
    picture("downloads-failed-launch");
    click(".job button", "문제 진단");
    ASSERT_TRUE(shows(".diagnosis-finding", "로그에 Java 힙 공간 부족이 기록되어 있습니다."));
    EXPECT_EQ(finding_ids(), "\"memory\"");
    EXPECT_TRUE(shows(".diagnosis-evidence pre", "java.lang.OutOfMemoryError: Java heap space"));
    picture("diagnosis-out-of-memory");

    click(".diagnosis-finding button", "인스턴스 설정 열기");
    ASSERT_TRUE(shows("#management-host h1", "인스턴스 설정"));
    click("#management-host button", "돌아가기");
}

TEST_F(DiagnosisWindowTest, TheAnchorKeepsABaselineAndShowsWhatChangedSince) {
    auto core = dispatcher.core();
    instances::Instance instance;
    instance.id = platform::new_uuid_v4();
    instance.name = "모드 서바이벌";
    instance.version = "1.21.1";
    instance.loader = "fabric";
    instance.loader_version = "0.16.9";
    instance.memory_mb = 4096;
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    const fs::path mods = core->data_root() / "instances" / instance.id / "minecraft" / "mods";
    fs::create_directories(mods);
    vt::write_file(mods / "sodium-fabric-0.6.0.jar", "sodium");
    vt::write_file(mods / "lithium-fabric-0.14.jar", "lithium");
    vt::write_file(mods / "old-map.jar.disabled", "map");

    click(".quick-action-trigger", "빠른 작업");
    ASSERT_TRUE(shows("dialog[open]", "브이점프"));
    set_value("dialog[open] input[type=search]", "모드 서바이벌 기준점");
    // Only the anchor's entry holds the word 기준점.
    ASSERT_TRUE(shows("dialog[open] .quick-result", "브이앵커 · 실행 기준점"));
    ASSERT_EQ(eval("const r = document.querySelectorAll('dialog[open] .quick-result'); "
                   "r[0].click(); return r.length;"),
              "1");
    ASSERT_TRUE(shows("#management-host h1", "문제 진단"));
    ASSERT_TRUE(shows(".anchor-panel", "게임이 잘될 때 기준점을 저장해 두면"));
    click(".anchor-panel button", "현재 구성 확인");
    ASSERT_TRUE(shows(".anchor-summary", "1.21.1 · Fabric 0.16.9 · 4096 MiB · 활성 모드 2개"));
    click(".anchor-panel button", "기준점 만들기");
    click(".anchor-panel button", "이 구성 저장");
    ASSERT_TRUE(shows(".anchor-message", "이 인스턴스의 실행 기준점을 저장했습니다."));

    // Later: more memory, one mod gone, one turned on, one new.
    instance.memory_mb = 6144;
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    fs::remove(mods / "lithium-fabric-0.14.jar");
    fs::rename(mods / "old-map.jar.disabled", mods / "old-map.jar");
    vt::write_file(mods / "iris-1.8.jar", "iris");
    vt::write_file(mods / "sodium-fabric-0.6.0.jar.disabled", "sodium");
    fs::remove(mods / "sodium-fabric-0.6.0.jar");
    click(".anchor-panel button", "지금과 비교");
    ASSERT_TRUE(shows(".anchor-diff h4", "기준점과 달라진 항목"));
    EXPECT_TRUE(shows(".anchor-table", "4096 MiB"));
    EXPECT_TRUE(shows(".anchor-table", "6144 MiB"));
    EXPECT_TRUE(shows(".anchor-diff", "활성 모드 2개 → 2개"));
    EXPECT_TRUE(shows(".anchor-group", "새로 켜진 파일 2개"));
    EXPECT_TRUE(shows(".anchor-group", "지금은 꺼진 파일 1개"));
    EXPECT_TRUE(shows(".anchor-group", "sodium-fabric-0.6.0.jar"));
    EXPECT_TRUE(shows(".anchor-group", "사라진 지문 1개"));
    EXPECT_TRUE(shows(".anchor-group", "lithium-fabric-0.14.jar"));
    picture("diagnosis-anchor");
}
