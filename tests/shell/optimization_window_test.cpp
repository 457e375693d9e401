// The sheet PC 최적화 in the real window over a real Core, opened from the instance editor: the
// monitor switched on and off, the diagnosis of a fixed memory figure and the machine's Java, a RAM
// change applied and restored from its record, and a graphics preview and apply of options.txt
// behind a protective backup.
// Each screen is saved as a PNG under the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/game_monitor.hpp"
#include "instances/instance_store.hpp"
#include "storage/storage_tree.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

using vt::js_text;

constexpr std::uint64_t kMiB = 1024 * 1024;
const std::string kOptions =
    "version:3465\nrenderDistance:12\nsimulationDistance:10\nmaxFps:120\n"
    "graphicsMode:1\nparticles:0\nenableVsync:true\nlang:ko_kr\n";

class OptimizationWindowTest : public vt::WindowHarness {
  protected:
    app::CoreOptions core_options() override {
        app::CoreOptions options;
        options.memory_info = [] {
            return std::optional<platform::MemoryInfo>({16384 * kMiB, 10000 * kMiB});
        };
        options.volume_space = [](const fs::path&) {
            return std::optional<storage::VolumeSpace>({512ull << 30, 200ull << 30});
        };
        return options;
    }

    void SetUp() override {
        vt::WindowHarness::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(store_vanilla(vt::kInstanceA, "야생 생존", "1.20.1"));
        fs::create_directories(game() / "saves" / "home");
        vt::write_file(game() / "options.txt", kOptions);
        vt::write_file(game() / "saves" / "home" / "level.dat", "level");
        fs::create_directories(core().data_root() / "versions" / "1.20.1");
        vt::write_file(core().data_root() / "versions" / "1.20.1" / "1.20.1.json",
                       R"({"id":"1.20.1","javaVersion":{"majorVersion":17}})");
    }

    void store_vanilla(const std::string& id, const std::string& name, const std::string& version) {
        instances::Instance instance;
        instance.id = id;
        instance.name = name;
        instance.version = version;
        instance.loader = "vanilla";
        instance.memory_mb = 2048;
        instance.updated_at = "2025-03-01T00:00:00+00:00";
        ASSERT_TRUE(instances::upsert_instance(core().storage, instance));
    }

    app::Core& core() { return *dispatcher.core(); }
    fs::path game() { return core().data_root() / "instances" / vt::kInstanceA / "minecraft"; }
    std::uint32_t memory() {
        return instances::load_instance(core().storage, vt::kInstanceA)->memory_mb;
    }

    void open_optimization() { open_instance_tool("야생 생존", "PC 최적화", "PC 최적화"); }

    void tick_consent() {
        ASSERT_EQ(eval("const box = document.querySelector('dialog[open] input[type=checkbox]');"
                       " if (!box) return false; box.click(); return true;"),
                  "true");
    }
};

TEST_F(OptimizationWindowTest, DiagnosisMemoryChangeAndGraphicsPreview) {
    open_optimization();
    ASSERT_TRUE(shows(".pc-optimization",
                      "진단 버튼을 누르면 CPU·GPU·메모리·저장장치와 이 게임의 설정만 읽습니다."));

    // Monitoring an instance with no running game samples nothing, and says so.
    click(".game-monitor summary", "게임 성능 확인");
    ASSERT_EQ(
        eval("document.querySelector('.game-monitor input[type=checkbox]').click(); return true;"),
        "true");
    ASSERT_TRUE(shows(".game-monitor", "이 인스턴스의 측정 가능한 게임 프로세스가 없습니다."));
    EXPECT_NE(core().monitor_slot.copy(), nullptr);
    picture("optimization-monitor");
    ASSERT_EQ(
        eval("document.querySelector('.game-monitor input[type=checkbox]').click(); return true;"),
        "true");
    ASSERT_TRUE(vt::pump_until([&] { return core().monitor_slot.copy() == nullptr; }));

    click(".optimization-intro button", "PC·게임 진단");
    ASSERT_TRUE(shows(".optimization-facts", "PC·게임 진단 결과"));
    EXPECT_TRUE(shows(".optimization-facts", "16.0 GiB 전체 / 9.8 GiB 사용 가능"));
    EXPECT_TRUE(shows(".optimization-facts", "확인 필요 · 200.0 GiB 여유 / 512.0 GiB"));
    EXPECT_TRUE(shows(".optimization-facts", "요구 버전 Java 17. "));
    EXPECT_TRUE(shows(".optimization-preview", "현재 여유를 고려한 RAM 한도: 8192 MiB."));
    EXPECT_TRUE(shows(".optimization-changes", "게임 RAM"));
    EXPECT_TRUE(shows(".optimization-intro button", "다시 진단"));
    picture("optimization-diagnosis");

    // The balanced profile's RAM, applied after the review.
    click(".memory-change button", "RAM 적용 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "RAM 적용 확인"));
    EXPECT_TRUE(shows("dialog[open]", "2048 MiB → 3584 MiB"));
    tick_consent();
    click("dialog[open] button", "백업 후 RAM 적용");
    ASSERT_TRUE(shows(".optimization-result", "RAM을 3584 MiB로 저장했습니다."));
    EXPECT_EQ(memory(), 3584u);

    // Its record puts the old value back, itself recorded.
    click(".memory-change button", "RAM 복원 기록 보기");
    ASSERT_TRUE(shows(".memory-records", "2048 → 3584 MiB"));
    click(".memory-record button", "2048 MiB로 복원 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "RAM 복원 확인"));
    tick_consent();
    click("dialog[open] button", "현재 값 백업 후 RAM 복원");
    ASSERT_TRUE(shows(".optimization-result", "RAM을 2048 MiB로 저장했습니다."));
    EXPECT_EQ(memory(), 2048u);
    ASSERT_TRUE(shows(".memory-records", "3584 → 2048 MiB"));
    eval(
        "document.querySelector('.memory-records').scrollIntoView({ block: 'center' }); return "
        "true;");
    picture("optimization-memory-restored");

    // The performance profile's graphics values fill the form and are reviewed.
    set_value(".optimization-preview select", "performance");
    ASSERT_TRUE(shows(".optimization-changes", "12 → 8"));
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("return document.querySelector('.graphics-fields input').value;") == "\"8\"";
    }));
    click(".graphics-adjust button", "그래픽 적용 내용 확인");
    ASSERT_TRUE(shows("dialog[open] h2", "그래픽 적용 확인"));
    EXPECT_TRUE(shows("dialog[open]", "렌더 거리 · 12 → 8"));
    EXPECT_TRUE(shows("dialog[open]", "시뮬레이션 거리 · 10 → 5"));
    picture("optimization-graphics-preview");
    tick_consent();
    click("dialog[open] button", "백업 후 그래픽 적용");
    ASSERT_TRUE(shows(".optimization-notice", "그래픽 설정을 적용했습니다."));
    EXPECT_EQ(vt::read_file(game() / "options.txt"),
              "version:3465\nrenderDistance:8\nsimulationDistance:5\nmaxFps:120\n"
              "graphicsMode:0\nparticles:2\nenableVsync:true\nlang:ko_kr\n");
    EXPECT_EQ(vt::read_file(game() / "saves" / "home" / "level.dat"), "level");
    picture("optimization-graphics-applied");

    // The notice's way back opens the instance's backups, where the protection backup is listed.
    click(".optimization-notice button", "보호 백업에서 복원");
    ASSERT_TRUE(shows(".management-screen h1", "인스턴스 백업"));
    click(".management-heading button", "돌아가기");
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("return document.querySelector('.management-screen') === null;") == "true";
    }));
}

// A year-named version whose game has not yet written options.txt: the graphics button says why
// it waits, the help names the versions read, and the loader reads by its name.
TEST_F(OptimizationWindowTest, AGameThatNeverSavedItsSettingsSaysWhyGraphicsWait) {
    ASSERT_NO_FATAL_FAILURE(store_vanilla(vt::kInstanceB, "새 연도판", "26.1"));
    fs::create_directories(core().data_root() / "instances" / vt::kInstanceB / "minecraft");
    open_instance_tool("새 연도판", "PC 최적화", "PC 최적화");
    ASSERT_TRUE(enabled(".optimization-intro button", "PC·게임 진단"));
    click(".optimization-intro button", "PC·게임 진단");
    ASSERT_TRUE(shows(".pc-optimization", "26.1 / Vanilla"));
    ASSERT_TRUE(shows(".graphics-adjust", "1.8~1.21 정식 버전과 26.x 버전의 알려진 형식을"));
    const std::string reason = "게임이 아직 그래픽 설정을 저장하지 않았습니다. 이 인스턴스로 한 번 플레이한 뒤 다시 확인해 주세요.";
    EXPECT_TRUE(shows(".graphics-adjust", reason));
    EXPECT_EQ(eval(named_element(".graphics-adjust button", "그래픽 적용 내용 확인") +
                   "return el && el.disabled && document.getElementById(el.getAttribute('aria-describedby'))?.textContent.trim();"),
              vt::js_text(reason));
    eval("document.querySelector('.graphics-adjust').scrollIntoView({ block: 'center' }); return true;");
    picture("optimization-graphics-unwritten");
}

TEST_F(OptimizationWindowTest, ThePerformanceModsButtonOpensTheModsManagerOnItsTab) {
    open_optimization();
    ASSERT_TRUE(shows(".optimization-intro button", "PC·게임 진단"));
    click(".optimization-intro button", "PC·게임 진단");
    ASSERT_TRUE(shows(".optimization-more", "호환 성능 모드 찾아보기"));
    click(".optimization-more button", "호환 성능 모드 찾아보기");
    ASSERT_TRUE(shows(".management-screen h1", "모드 관리"));
    EXPECT_TRUE(shows(".management-screen [aria-current=page], .management-screen [aria-selected=true]", "성능 모드"));
}

}  // namespace
