// The servers view side by side in a wide window: the page itself stays put while the server
// list and the tab content scroll inside their panels. The screen is saved as a PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "servers/create_server.hpp"
#include "servers/server_input.hpp"
#include "support/free_port.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

using vt::js_text;

class ServersLayoutWindowTest : public vt::WindowHarness {
  protected:
    // How far the element under the selector can scroll, and whether it scrolls itself.
    json scrolling(const std::string& selector) {
        return json::parse(eval("const el = document.querySelector(" + js_text(selector) +
                                "); if (!el) return null; return { overflow: el.scrollHeight -"
                                " el.clientHeight, style: getComputedStyle(el).overflowY };"));
    }
};

TEST_F(ServersLayoutWindowTest, TheListAndTheTabScrollInsideAWideWindow) {
    auto core = dispatcher.core();
    for (int i = 0; i < 12; ++i) {
        servers::ServerInput input = vt::valid_server_input();
        input.name = "LAN 월드 " + std::to_string(i + 1);
        input.port = vt::free_port();
        auto made = servers::create_local_server(core->storage, input, core->lan_addresses(),
                                                 std::chrono::system_clock::now());
        ASSERT_TRUE(made) << made.error().message;
    }
    ASSERT_EQ(eval("return window.innerWidth >= 1000;"), "true");

    click("#primary-navigation button", "서버");
    ASSERT_TRUE(shows(".server-list", "LAN 월드 12"));
    click(".server-tabs button", "설정");
    ASSERT_TRUE(shows(".server-tab-content", "서버 이름"));
    ASSERT_TRUE(vt::pump_until([&] { return scrolling(".server-tab-content")["overflow"] > 0; }))
        << scrolling(".server-tab-content").dump();

    // The page does not scroll as a whole; the list and the tab content do, each on its own.
    EXPECT_LE(scrolling("#content")["overflow"].get<int>(), 1) << scrolling("#content").dump();
    EXPECT_EQ(scrolling("#content")["style"], "hidden");
    for (const std::string selector : {".server-list", ".server-tab-content"}) {
        EXPECT_EQ(scrolling(selector)["style"], "auto") << selector;
        EXPECT_GT(scrolling(selector)["overflow"].get<int>(), 0) << selector;
    }
    // Both panels end inside the window.
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('.server-list-panel, "
                   ".server-detail-panel')).every(p => p.getBoundingClientRect().bottom <="
                   " window.innerHeight);"),
              "true");
    picture("servers-wide-layout");
}

TEST_F(ServersLayoutWindowTest, AFocusedFieldOfTheScrollingTabKeepsItsWholeRing) {
    auto core = dispatcher.core();
    auto made = servers::create_local_server(core->storage, vt::valid_server_input(),
                                             core->lan_addresses(), std::chrono::system_clock::now());
    ASSERT_TRUE(made) << made.error().message;
    click("#primary-navigation button", "서버");
    ASSERT_TRUE(shows(".server-list", made->name));
    ASSERT_TRUE(enabled(".server-tabs button", "플레이어"));
    click(".server-tabs button", "플레이어");
    ASSERT_TRUE(shows(".server-tab-content", "목록 이름 검색"));
    // The ring is drawn outside the field by the shared focus rule: the field needs its width
    // and offset inside the clipping box. The rule is read itself, since whether a script's focus
    // counts as visible depends on the window having the display's focus (its width leads the
    // shorthand, whose longhands a variable in it leaves empty).
    const json room = json::parse(eval(
        "const label = Array.from(document.querySelectorAll('.server-tab-content label'))"
        ".find(l => l.textContent.includes('목록 이름 검색')); const input = label.querySelector('input');"
        " input.focus(); const box = document.querySelector('.server-tab-content').getBoundingClientRect();"
        " const ring = input.getBoundingClientRect();"
        " const rule = Array.from(document.styleSheets).flatMap(s => Array.from(s.cssRules))"
        ".find(r => r.selectorText === ':focus-visible');"
        " return { left: ring.left - box.left, right: box.right - ring.right,"
        " outline: parseFloat(rule.style.outline) + parseFloat(rule.style.outlineOffset) };"));
    EXPECT_GT(room["outline"].get<double>(), 0) << room.dump();
    EXPECT_GE(room["left"].get<double>(), room["outline"].get<double>()) << room.dump();
    EXPECT_GE(room["right"].get<double>(), room["outline"].get<double>()) << room.dump();
    picture("server-players-search-focus");
}

}  // namespace
