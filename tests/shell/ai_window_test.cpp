// The Linux build's window has no local AI helper: no top-bar button, no settings tab, no quick
// action and the Java shortcut in place of the home card, while the back end's AI commands keep
// their Linux answers; 브이파티's quick action is listed closed with its reason. The screens are saved as PNGs under the build folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "window_harness.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

class AiWindowTest : public vt::WindowHarness {
protected:
    app::CoreOptions core_options() override {
        app::CoreOptions options;
        options.ai_machine = [] { return ai::MachineReading{16384ull << 20, 9000ull << 20, 8}; };
        return options;
    }
};

}  // namespace

TEST_F(AiWindowTest, TheLinuxWindowOffersNoHelperAndTheBackEndKeepsItsAnswers) {
    EXPECT_EQ(eval("return document.querySelector('.topbar [aria-label=\"브이\"]') === null;"), "true");
    EXPECT_TRUE(shows(".ai-discovery", "Java 실행 환경"));

    click(".quick-action-trigger", "빠른 작업");
    ASSERT_TRUE(shows("dialog[open]", "브이점프"));
    set_value("dialog[open] input[type=search]", "로컬 AI");
    ASSERT_TRUE(shows("dialog[open]", "일치하는 작업이 없습니다."));
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('dialog[open] .quick-result'))"
                   ".some(r => r.textContent.includes('로컬 AI 채팅'));"),
              "false");
    picture("quick-actions-no-helper");
    // 브이파티 would host a world here, which Linux cannot check: listed, closed, with the reason.
    set_value("dialog[open] input[type=search]", "브이파티");
    ASSERT_TRUE(shows("dialog[open] .quick-result", "Minecraft LAN 호스팅의 프로세스 확인은 Windows에서 지원합니다."));
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('dialog[open] .quick-result'))"
                   ".find(r => r.textContent.includes('브이파티'))?.disabled ?? null;"),
              "true");
    picture("quick-actions-party-linux");
    eval("document.querySelector('dialog[open]')?.close(); return null;");

    click("#primary-navigation button", "설정");
    ASSERT_TRUE(shows(".settings-tabs", "저장 공간"));
    EXPECT_EQ(eval("return document.querySelector('.settings-tabs').textContent.includes('로컬 AI');"), "false");
    picture("settings-no-helper");

    auto scan = settle_in_page("window.__VARUNO_IPC__.invoke('ai_scan', {})");
    ASSERT_EQ(scan["ok"], true) << scan.dump();
    ASSERT_FALSE(scan["v"]["choices"].empty());
    for (const json& choice : scan["v"]["choices"]) {
        EXPECT_EQ(choice["allowed"], false);
        EXPECT_EQ(choice["reason"], "Windows x64·AVX2 CPU가 필요합니다.");
    }
}
