// The page's layout as a player meets it in the real window: every text-like field drawn alike
// with its clear button inside it, Korean lines broken between words, the home editor's narrow
// card, the instance editor opening at its top and the tool centres' empty lines apart from their
// search row. The screens are saved as PNGs under the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "minecraft/zip_maker.hpp"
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

// Shaped like a version 4 UUID, with the 4 opening the third group and the 8 the fourth. Being
// fixed, it gives the tests that store an instance the same id on each run.
constexpr const char* kInstance = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";

// The two measuring helpers return what is wrong as text instead of a bool, so that a failed
// comparison with the empty string prints the property or the word at fault.
class LayoutWindowTest : public vt::WindowHarness {
  protected:
    // How the field under the selector differs from a plain text field of the page (its look),
    // and whether its clear button, once it has text, lies inside it; empty when both hold.
    std::string field_fault(const std::string& selector, bool clears) {
        // The text goes in before anything is measured, because the script below looks for the
        // clear button once and does not wait for it. The text stays in the field afterwards.
        set_value(selector, "하늘");
        // The plain input must be in the document for the page's styles to reach it, and the
        // computed styles are live, so the values are compared before it is removed. A fault reads
        // field first, plain input second: "min-height 30px / 36px" means that the field under
        // test has 30px. The result arrives as JSON text, and parsing it takes off the quotes.
        return json::parse(eval(
            "const f = document.querySelector(" + js_text(selector) + "); if (!f) return 'no field';"
            "const plain = document.body.appendChild(document.createElement('input'));"
            "plain.type = 'text';"
            "const props = ['background-color', 'border-top-width', 'border-top-style', 'border-top-color',"
            " 'border-top-left-radius', 'min-height'];"
            "const a = getComputedStyle(f), b = getComputedStyle(plain);"
            "const wrong = props.filter(p => a.getPropertyValue(p) !== b.getPropertyValue(p))"
            "  .map(p => p + ' ' + a.getPropertyValue(p) + ' / ' + b.getPropertyValue(p));"
            "plain.remove();" +
            std::string(clears ? "const x = f.parentElement.querySelector('.clear-search');"
                                 "if (!x) wrong.push('no clear button'); else {"
                                 " const r = f.getBoundingClientRect(), c = x.getBoundingClientRect();"
                                 " if (c.left < r.left || c.right > r.right || c.top < r.top || c.bottom > r.bottom)"
                                 "  wrong.push('clear button outside the field'); }"
                               : "") +
            "return wrong.join('; ');"))
            .get<std::string>();
    }

    // The words of the text under the selector that a line break cuts in two.
    std::string cut_words(const std::string& selector) {
        // Each run of non-space characters gets a range, which yields a rectangle for each line it
        // touches. Tops are rounded so that fractions of a pixel don't count as a second line:
        // 100.2 and 100.4 are both 100, while 100 and 124 mean a cut word. A selector that matches
        // nothing also gives an empty string, so callers wait for the text to show first.
        return json::parse(eval(
                   "const cut = [];"
                   "for (const el of document.querySelectorAll(" + js_text(selector) + ")) {"
                   " const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);"
                   " for (let n = walk.nextNode(); n; n = walk.nextNode()) {"
                   "  for (const m of n.data.matchAll(/\\S+/g)) {"
                   "   const r = document.createRange(); r.setStart(n, m.index); r.setEnd(n, m.index + m[0].length);"
                   "   const tops = new Set(Array.from(r.getClientRects()).map(q => Math.round(q.top)));"
                   "   if (tops.size > 1) cut.push(m[0]); } } }"
                   "return cut.join(' ');"))
            .get<std::string>();
    }

    // Writes the server straight into the core's storage, without the page's own form. The ASSERT
    // inside returns from this function alone, not from the test that called it.
    void make_server(bool offline) {
        auto core = dispatcher.core();
        servers::ServerInput input = vt::valid_server_input();
        input.name = "주말 야생 서버";
        // A port found free at run time, so that the server does not depend on a fixed number
        // being unused on the machine.
        input.port = vt::free_port();
        input.offline_mode = offline;
    // Follows the same flag: an offline server is created with its acceptance, an online one with
    // neither.
    input.offline_accepted = offline;
        auto made = servers::create_local_server(core->storage, input, core->lan_addresses(),
                                                 std::chrono::system_clock::now());
        ASSERT_TRUE(made) << made.error().message;
    }
};

}  // namespace

TEST_F(LayoutWindowTest, SearchAndCodeFieldsAreDrawnAlikeWithTheirClearButtonInside) {
    // The players' search in the last case sits under a server's tabs, so a server has to exist
    // before that view is opened.
    make_server(false);
    const auto mods = store_fabric_mods_folder(kInstance, "하늘섬");
    vt::write_file(mods / "sodium.jar", vt::make_zip({{"fabric.mod.json", R"({"id":"sodium","name":"Sodium","version":"0.5.0"})"}}));
    struct Case {
        std::string view;
        std::string ready;
        std::string field;
        bool clears;
        std::string picture;
    };
    // With clears false the clear button is not looked for and only the look is compared. An empty
    // picture name saves no screenshot.
    const Case cases[] = {
        {"친구", ".friends-panel", ".friends-panel > .field input[type=search]", true, "fields-friends"},
        {"친구", ".friends-page", "input[name=friend-name]", false, ""},
        {"서버", ".server-tabs", ".server-players .field input[type=search]", true, "fields-server-players"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        click("#primary-navigation button", c.view);
        // The players' search has its own tab, which must be opened before the wait below can
        // succeed.
        if (c.view == "서버") {
            ASSERT_TRUE(shows(c.ready, "플레이어"));
            click(".server-tabs button", "플레이어");
        }
        // field_fault looks for the field a single time, so without this wait a page still drawing
        // could be reported as having no field.
        ASSERT_TRUE(vt::pump_until([&] {
            return eval("return !!document.querySelector(" + js_text(c.field) + ");") == "true";
        }));
        EXPECT_EQ(field_fault(c.field, c.clears), "");
        if (!c.picture.empty()) picture(c.picture);
    }

    // The installed mods' search and the catalog's own search in the mods sheet.
    open_mods_manager("하늘섬");
    // The click is part of the condition: it is tried until the button exists, and the first
    // success ends the loop. The label is compared by its start, so text after it does no harm.
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("const b = Array.from(document.querySelectorAll('.mods-tabs button'))"
                    ".find(b => b.textContent.trim().startsWith('설치된 모드')); b?.click(); return !!b;") == "true";
    }));
    ASSERT_TRUE(vt::pump_until([&] {
        return eval("return !!document.querySelector('.folder-top input[type=search]');") == "true";
    }));
    EXPECT_EQ(field_fault(".folder-top input[type=search]", true), "");
    picture("fields-installed-mods");
    click(".mods-tabs button", "모드 찾기");
    // This input has no type attribute. It behaves as a text field, yet a [type=text] selector
    // would not match it.
    ASSERT_TRUE(vt::pump_until(
        [&] { return eval("return !!document.querySelector('.mod-search input:not([type])');") == "true"; }));
    EXPECT_EQ(field_fault(".mod-search input:not([type])", false), "");
}

TEST_F(LayoutWindowTest, KoreanLinesBreakBetweenWords) {
    make_server(true);
    click("#primary-navigation button", "서버");
    ASSERT_TRUE(shows(".server-tab-content", "오프라인 LAN 테스트"));
    picture("korean-server-overview");
    EXPECT_EQ(cut_words(".server-tab-content"), "");
    click(".server-tabs button", "백업");
    ASSERT_TRUE(shows(".server-tab-content", "자동 백업합니다."));
    EXPECT_EQ(cut_words(".server-tab-content"), "");
    picture("korean-server-backups");

    // Scrolled to its end, the tab shows the backup list's last row whole.
    for (const std::string name : {"첫 백업", "둘째 백업"}) {
        // Each backup's row must show before the next one is started. Two rows make the last one
        // differ from the first.
        set_field("백업 설명", name);
        ASSERT_TRUE(enabled(".backup-create button", "백업 만들기"));
        click(".backup-create button", "백업 만들기");
        ASSERT_TRUE(shows(".backup-entry", name));
    }
    // Rectangles read during an animation would give positions that are still moving.
    settle_animations();
    // The browser limits scrollTop to the furthest possible position, so scrollHeight means the
    // end. The row must fit both the tab and the panel around it: with the box ending at 700 and
    // the panel at 710, a row ending at 700.4 passes and one at 701 returns the three numbers.
    EXPECT_EQ(eval("const c = document.querySelector('.server-tab-content'); c.scrollTop = c.scrollHeight;"
                   "const rows = c.querySelectorAll('.backup-entry'), last = rows[rows.length - 1];"
                   "const r = last.getBoundingClientRect(), box = c.getBoundingClientRect();"
                   "const panel = c.closest('.server-detail-panel').getBoundingClientRect();"
                   "return r.bottom <= Math.min(box.bottom, panel.bottom) + 0.5 ? '' : `row ends ${r.bottom}, box ${box.bottom}, panel ${panel.bottom}`;"),
              "\"\"");
    picture("server-backups-end");
}

TEST_F(LayoutWindowTest, TheHomeEditorAndTheInstanceEditorKeepTheirHeadsInView) {
    store_fabric_instance(kInstance, "하늘섬");
    click(".home-toolbar button", "홈 화면 편집");
    const std::string card = "[aria-label='인스턴스 관리 바로가기 배치']";
    ASSERT_TRUE(vt::pump_until([&] { return eval("return !!document.querySelector(" + js_text(card) + ");") == "true"; }));
    // The checks below allow for rounding: with a line height of 20 the title may be 21 high,
    // while two lines would need about 40. The selects' centres may differ by less than 2 pixels,
    // and the button's by less than 8.
    set_value(card + " select[aria-label=너비]", "third");
    // In a third of the row the title keeps one line and both selects stay on the buttons' row.
    EXPECT_EQ(eval("const c = document.querySelector(" + js_text(card) + ");"
                   "const t = c.querySelector('strong'), line = parseFloat(getComputedStyle(t).lineHeight);"
                   "const w = c.querySelector('select[aria-label=너비]').getBoundingClientRect();"
                   "const h = c.querySelector('select[aria-label=높이]').getBoundingClientRect();"
                   "const b = c.querySelector('button').getBoundingClientRect();"
                   "const mid = r => r.top + r.height / 2;"
                   "return [t.getBoundingClientRect().height <= line + 1, Math.abs(mid(w) - mid(h)) < 2,"
                   " Math.abs(mid(h) - mid(b)) < 8];"),
              "[true,true,true]");
    // A missing input gives null, which fails the comparison just as a wrong placeholder does.
    EXPECT_EQ(eval("return document.querySelector('input[aria-label=\"새 프리셋 이름\"]')?.placeholder ?? null;"),
              "\"새 프리셋 이름\"");
    picture("home-edit-third");
    click(".home-toolbar button", "편집 취소");

    // The editor of an existing instance opens at its top, its heading, tools and tabs in view,
    // however far down the sheet before it was left.
    ASSERT_NO_FATAL_FAILURE(open_instance_editor("하늘섬"));
    settle_animations();
    eval("const h = document.getElementById('management-host'); h.scrollTop = h.scrollHeight; return null;");
    // Proves that the sheet really was scrolled. Were it too short to scroll, the check for 0 at
    // the end would pass without showing anything.
    ASSERT_EQ(eval("return document.getElementById('management-host').scrollTop > 0;"), "true");
    click(".management-heading button", "돌아가기");
    // The old screen has to be gone first, or the wait for the heading after reopening could be
    // met by the one being closed.
    ASSERT_TRUE(vt::pump_until([&] { return eval("return !document.querySelector('.management-screen');") == "true"; }));
    click(".instance-card button", "하늘섬 설정");
    ASSERT_TRUE(shows(".management-screen h1", "인스턴스 설정"));
    settle_animations();
    // Both halves are needed: the host is at its top, and the tabs do not start above the host's
    // upper edge.
    EXPECT_EQ(eval("const h = document.getElementById('management-host');"
                   "const t = document.querySelector('.settings-tabs').getBoundingClientRect();"
                   "return h.scrollTop === 0 && t.top >= h.getBoundingClientRect().top;"),
              "true");
    picture("editor-opens-at-top");
}

TEST_F(LayoutWindowTest, TheToolCentresEmptyLinesStandApartFromTheirSearch) {
    // The instance is stored without worlds or screenshots, so both centres have their empty line
    // to show.
    store_fabric_instance(kInstance, "하늘섬");
    // Only the first element names std::pair; the list's type is deduced from it, and the second
    // braces are converted to match.
    for (const auto& [tool, picture_name] : {std::pair{"월드 센터", "worlds-empty"}, {"스크린샷 센터", "screenshots-empty"}}) {
        SCOPED_TRACE(tool);
        ASSERT_NO_FATAL_FAILURE(open_instance_tool("하늘섬", tool, tool));
        ASSERT_TRUE(vt::pump_until([&] { return eval("return !!document.querySelector('.management-screen .empty-line');") == "true"; }));
        // Measures the gap from the controls' lower edge to the line's upper edge: controls ending
        // at 120 need the line to start at 128 or below.
        EXPECT_EQ(eval("const s = document.querySelector('.management-screen .tool-controls').getBoundingClientRect();"
                       "const e = document.querySelector('.management-screen .empty-line').getBoundingClientRect();"
                       "return e.top - s.bottom >= 8;"),
                  "true");
        picture(picture_name);
        // Two steps back, so that the next tool is opened from the same place as the first.
        click(".management-heading button", "돌아가기");
        click(".management-heading button", "돌아가기");
    }
}
