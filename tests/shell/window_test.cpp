// The real window under Xvfb: the embedded launcher page over a real Core on a temporary
// data root, its commands and events, and a PNG of every main view under the build folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/events.hpp"
#include "servers/create_server.hpp"
#include "servers/server_input.hpp"
#include "shell/shell.hpp"
#include "support/free_port.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

using vt::call_in_page;
using vt::js_text;
using vt::pump_a_while;
using vt::pump_until;
using vt::save_snapshot;
using WindowTest = vt::WindowHarness;

// The page starts a command that ends only when the test says so.
class SlowCommandTest : public WindowTest {
protected:
    void replace_commands() override {
        dispatcher.replace("ai_scan", [this](app::CommandContext&) -> app::CommandResult {
            started = true;
            release.wait();
            finished = true;
            return app::null_json();
        });
    }
    std::promise<void> go;
    std::shared_future<void> release = go.get_future().share();
    std::atomic<bool> started{false}, finished{false};
};

// The parent of a process, from the fourth field of /proc/<pid>/stat (after the name's ")").
pid_t parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// The web content processes this test started (WebKit names them WebKitWebProcess).
std::vector<pid_t> own_web_processes() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (!command.starts_with("WebKitWebProces")) continue;
        const pid_t pid = std::stoi(name);
        for (pid_t up = parent_of(pid); up > 1; up = parent_of(up)) {
            if (up == getpid()) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

}  // namespace

TEST_F(WindowTest, TheLauncherMountsFromTheEmbeddedAssetsUnderThePolicy) {
    EXPECT_EQ(eval("return window.__VARUNO_LINUX__;"), "true");
    EXPECT_EQ(eval("return document.title;"), "\"Varuno\"");
    EXPECT_EQ(eval("return document.documentElement.lang;"), "\"ko\"");
    EXPECT_EQ(eval("return document.querySelector('.brand')?.getAttribute('aria-label');"), "\"Varuno 홈\"");
    EXPECT_EQ(eval("return Array.from(document.querySelectorAll('#primary-navigation button')).map(b => b.title);"),
              json({"홈", "인스턴스", "서버", "친구", "다운로드", "설정"}).dump());
    // The Linux build has no helper button; inside the shell there is no preview banner.
    EXPECT_EQ(eval("return document.querySelector('.topbar [aria-label=\"브이\"]') === null;"), "true");
    EXPECT_EQ(eval("return document.querySelector('.preview-banner') === null;"), "true");
    // The bundle and the style sheet came from the asset scheme, and the styles apply.
    EXPECT_EQ(eval("return document.querySelector('script[type=module]').src.startsWith(location.origin + "
                   "'/assets/index-');"),
              "true");
    EXPECT_EQ(eval("return getComputedStyle(document.body).backgroundColor;"), "\"rgb(24, 26, 30)\"");
    // The policy refuses a script the page did not ship.
    EXPECT_EQ(eval("const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
                   "document.head.append(s); return window.__inline === undefined;"),
              "true");
}

// The font list the page draws with leaves out only families that draw nothing here: Korean,
// Latin and arrows measure the same in it as in the style sheet's whole list, at every weight.
TEST_F(WindowTest, TheTrimmedFontListDrawsTextAsTheWholeListDoes) {
    // The shell hands the page the system's families (the installer puts NanumGothic there): the
    // page trims its list by them and measures nothing.
    EXPECT_EQ(eval("return Array.isArray(window.__VARUNO_FONT_FAMILIES__) && "
                   "window.__VARUNO_FONT_FAMILIES__.includes('NanumGothic');"),
              "true");
    // The first view leaves the page's arrows face out of its layout; the face joins once 홈 is shown.
    ASSERT_TRUE(pump_until([&] {
        return eval("return getComputedStyle(document.documentElement).getPropertyValue('--font')"
                    ".includes('Varuno Arrows');") == "true";
    }));
    const std::string widths = eval(R"JS(
      const root = document.documentElement;
      const kept = root.style.getPropertyValue('--font');
      root.style.removeProperty('--font');
      const whole = getComputedStyle(root).getPropertyValue('--font');
      root.style.setProperty('--font', kept || whole);
      // A face still loading would draw the fallback in one measurement and not the other.
      await Promise.all(['400', '600', '700'].map((w) => document.fonts.load(w + ' 15px ' + whole, '→')));
      const c = document.createElement('canvas').getContext('2d');
      const text = '라이브러리 홈 인스턴스 Varuno 1.21.4 → ← ↑ ↓ mmmiii';
      const measure = (list) => ['400', '600', '700'].map((w) => {
        c.font = w + ' 15px ' + list;
        return c.measureText(text).width;
      });
      return JSON.stringify({ kept: measure(kept || whole), whole: measure(whole), trimmed: kept !== '' });
    )JS");
    const json got = json::parse(json::parse(widths).get<std::string>());
    if (!got["trimmed"].get<bool>()) GTEST_SKIP() << "the page trimmed nothing from its font list here";
    EXPECT_EQ(got["kept"], got["whole"]) << widths;
}

TEST_F(WindowTest, RejectedCallsCarryTheSentenceUnchanged) {
    auto settle = [&](const std::string& call) { return settle_in_page(call); };
    auto refused = settle("window.__VARUNO_IPC__.invoke('launcher_package_status', {})");
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["e"], "이 플랫폼은 Windows용 런처 업데이트를 사용할 수 없습니다.");
    auto unknown = settle("window.__VARUNO_IPC__.invoke('Snapshot', {})");
    EXPECT_EQ(unknown["e"], "Command Snapshot not found");
    auto bad_args = settle("window.__VARUNO_IPC__.invoke('open_launcher_release', { includePreview: 'no' })");
    EXPECT_EQ(bad_args["e"],
              "invalid args `includePreview` for command `open_launcher_release`: invalid type: string "
              "\"no\", expected a boolean");
    auto ok = settle("window.__VARUNO_IPC__.invoke('cancel_launcher_package')");
    EXPECT_EQ(ok["ok"], true);
    EXPECT_TRUE(ok["v"].is_null());
}

TEST_F(WindowTest, AJobOfTheBackEndReachesThePageAsItsEvent) {
    eval("window.__jobs = []; window.__VARUNO_IPC__.listen('launcher:job', p => window.__jobs.push(p)); return null;");
    pump_a_while();
    auto job = dispatcher.core()->downloads->create_job("11111111-1111-4111-8111-111111111111");
    ASSERT_TRUE(job);
    dispatcher.core()->downloads->set_job_running(job->id, "metadata", "버전 정보 확인 중");
    ASSERT_TRUE(pump_until([&] { return eval("return window.__jobs.length > 0;") == "true"; }));
    auto delivered = json::parse(eval("return window.__jobs[0];"));
    EXPECT_EQ(delivered["id"], job->id);
    EXPECT_EQ(delivered["message"], "버전 정보 확인 중");
    // The running job counts on the 다운로드 item of the navigation.
    EXPECT_TRUE(shows("#primary-navigation button[title=\"다운로드\"] .nav-count", "1"));
    dispatcher.core()->downloads->finish_job(job->id, downloads::TaskOutcome{});
    EXPECT_TRUE(pump_until([&] {
        return eval("return document.querySelector('#primary-navigation .nav-count') === null;") == "true";
    }));
}

TEST_F(WindowTest, NoticesShowAsTheirBanner) {
    dispatcher.core()->notice_tx.send("notice:설치 파일을 확인했습니다.");
    ASSERT_TRUE(shows(".notice-banner", "설치 파일을 확인했습니다."));
    EXPECT_EQ(eval("return document.querySelector('.notice-banner').className;"), "\"banner notice-banner success\"");
    EXPECT_EQ(eval("return document.querySelector('.notice-banner').getAttribute('role');"), "\"status\"");

    dispatcher.core()->notice_tx.send("notice:메모리 주의: 남은 메모리가 적습니다.");
    ASSERT_TRUE(shows(".notice-banner.warning", "메모리 주의: 남은 메모리가 적습니다."));
    // A change of view clears it.
    click("#primary-navigation button", "서버");
    EXPECT_TRUE(pump_until([&] { return eval("return document.querySelector('.notice-banner') === null;") == "true"; }));
}

TEST_F(WindowTest, AppearanceSurvivesARestartThroughSavePreferences) {
    click("#primary-navigation button", "설정");
    ASSERT_TRUE(shows(".theme-option", "아케이드"));
    click(".theme-option", "아케이드각진 블록과 경쾌한 강조색");
    click(".segmented button", "라이트 모드");
    ASSERT_TRUE(shows(".settings-status", "저장됨"));
    EXPECT_EQ(eval("return document.documentElement.dataset.theme;"), "\"arcade\"");
    EXPECT_EQ(eval("return getComputedStyle(document.documentElement).getPropertyValue('--action').trim();"),
              "\"#7d591f\"");

    // The page's own copy is put back to the defaults, so only the back end can bring it back.
    eval("localStorage.setItem('varuno.appearance', '{}'); return null;");
    window.reset();
    dispatcher.set_core(nullptr);
    auto core = app::Core::create(dir.path());  // takes the data-folder lock again
    ASSERT_TRUE(core) << core.error().message;
    dispatcher.set_core(*core);
    open_window();
    // The first snapshot's preferences are applied right after the loading state ends.
    EXPECT_TRUE(pump_until([&] {
        return eval("return [document.documentElement.dataset.theme, document.documentElement.dataset.mode];") ==
               json({"arcade", "light"}).dump();
    }));
}

TEST_F(WindowTest, OutsideNavigationAndDroppedFilesAreRefused) {
    auto view = window->web_view();
    eval("location.href = 'https://example.invalid/'; return null;");
    eval("window.open('file:///etc/passwd'); return null;");
    // What a file dropped on the view would do when the page let it through.
    webkit_web_view_load_uri(view, "file:///etc/hostname");
    pump_a_while();
    std::string uri = webkit_web_view_get_uri(view);
    EXPECT_TRUE(shell::is_own_uri(uri)) << uri;
    EXPECT_EQ(eval("return document.querySelector('.brand-word')?.textContent ?? null;"), "\"Varuno\"");
    // The page itself takes no dropped files.
    EXPECT_EQ(eval("const data = new DataTransfer(); data.items.add(new File(['x'], 'mods.jar'));"
                   "const drop = new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true });"
                   "document.getElementById('content').dispatchEvent(drop); return drop.defaultPrevented;"),
              "true");
    EXPECT_FALSE(shell::is_own_uri("varuno://apple/index.html"));
    EXPECT_FALSE(shell::is_own_uri("https://app/index.html"));
}

TEST_F(WindowTest, WindowRefusesToCloseWhileAJobRunsAndClosesWhenNoneDoes) {
    auto core = dispatcher.core();
    auto handle = window->app_handle();
    window->close_request = [core, handle] { return app::on_close_requested(core.get(), *handle); };
    auto job = core->downloads->create_job("11111111-1111-4111-8111-111111111111");
    ASSERT_TRUE(job);
    gtk_window_close(window->window());
    ASSERT_TRUE(shows(".notice-banner", "런처를 닫아 주세요."));
    ASSERT_NE(window->window(), nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->window())));

    core->downloads->finish_job(job->id, downloads::TaskOutcome{});
    gtk_window_close(window->window());
    EXPECT_TRUE(pump_until([&] { return window->window() == nullptr; }));
}

TEST_F(WindowTest, OnlyTheTopFrameOfOurPageGetsAnswers) {
    auto view = window->web_view();
    // Script in a sandboxed frame showing our own page tries the bridge both ways and reports
    // to the top page.
    const char* probe = R"JS(if (window !== window.top) {
      const report = (r) => window.top.postMessage({ probe: r }, "*");
      const ipc = typeof window.__VARUNO_IPC__;
      try {
        window.webkit.messageHandlers.varuno
          .postMessage(JSON.stringify({ kind: "invoke", cmd: "launcher_package_status", args: {} }))
          .then((text) => report({ ipc, text }), (e) => report({ ipc, text: "error " + e }));
      } catch (e) {
        report({ ipc, text: "threw " + e });
      }
    })JS";
    WebKitUserScript* script = webkit_user_script_new(probe, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
    call_in_page(view,
                 "window.__probe = null;"
                 "window.addEventListener('message', (e) => { if (e.data && e.data.probe) window.__probe = e.data.probe; });"
                 "const frame = document.createElement('iframe');"
                 "frame.sandbox = 'allow-scripts';"
                 "frame.src = '/index.html';"
                 "document.body.append(frame);"
                 "return null;");
    ASSERT_TRUE(pump_until([&] { return call_in_page(view, "return window.__probe !== null;") == "true"; }));
    auto seen = json::parse(call_in_page(view, "return window.__probe;"));
    EXPECT_EQ(seen["ipc"], "undefined");
    const std::string refused = R"({"ok":false,"error":"이 페이지에서는 명령을 사용할 수 없습니다."})";
    EXPECT_EQ(seen["text"], refused);

    // The top page's own script gets no answer either without the bridge; with it, it does.
    auto direct = settle_in_page(
        "window.webkit.messageHandlers.varuno.postMessage("
        "JSON.stringify({ kind: 'invoke', cmd: 'cancel_launcher_package', args: {}, token: 'guess' }))");
    EXPECT_EQ(direct["v"], refused);
    EXPECT_EQ(settle_in_page("window.__VARUNO_IPC__.invoke('cancel_launcher_package', {})")["ok"], true);
}

TEST(MainThreadQueue, WorkQueuedFromAnotherThreadRunsOnlyOnTheMainLoop) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    // Drain what earlier work left, so the loop below sees only this test's source.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    const auto main_thread = std::this_thread::get_id();
    std::optional<std::thread::id> ran_on;
    // The main context is free here (no iteration runs), which is when a runtime thread used
    // to be let in to run the work itself.
    std::thread([&] { shell::queue_on_main_thread([&] { ran_on = std::this_thread::get_id(); }); }).join();
    EXPECT_FALSE(ran_on);
    ASSERT_TRUE(pump_until([&] { return ran_on.has_value(); }));
    EXPECT_EQ(*ran_on, main_thread);
}

TEST_F(SlowCommandTest, AnAnswerThatArrivesAfterTheWindowIsGoneIsDropped) {
    std::vector<std::string> answered;
    window->on_reply = [&](const std::string& name) { answered.push_back(name); };
    call_in_page(window->web_view(),
                 "window.__VARUNO_IPC__.invoke('ai_scan', {}).then(() => {}, () => {}); return null;");
    ASSERT_TRUE(pump_until([&] { return started.load(); }));
    window.reset();
    go.set_value();
    ASSERT_TRUE(pump_until([&] { return finished.load(); }));
    for (int i = 0; i < 200; ++i) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    // The page's own start-up calls may be answered while the window still stands.
    EXPECT_EQ(std::count(answered.begin(), answered.end(), "ai_scan"), 0);
}

TEST_F(SlowCommandTest, ACrashedPageComesBackThreeTimesThenAsksForARestart) {
    std::vector<std::string> answered;
    window->on_reply = [&](const std::string& name) { answered.push_back(name); };
    int loads = 0;
    g_signal_connect(window->web_view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
                         if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(count);
                     }),
                     &loads);
    // A call of the page that is about to die; it is answered only after the crash.
    call_in_page(
        window->web_view(),
        "window.__VARUNO_IPC__.invoke('ai_scan', {}).then(() => {}, () => {}); return null;");
    ASSERT_TRUE(pump_until([&] { return started.load(); }));

    // Kills the view's web process, then waits for the next page to finish loading.
    auto crash = [&] {
        const auto processes = own_web_processes();
        ASSERT_FALSE(processes.empty());
        const int before = loads;
        for (pid_t pid : processes) kill(pid, SIGKILL);
        ASSERT_TRUE(pump_until([&] { return loads > before; }));
    };
    // The page comes back on the view the user had.
    click("#primary-navigation button", "다운로드");
    ASSERT_TRUE(shows(".topbar .location strong", "다운로드"));
    for (int round = 1; round <= 3; ++round) {
        crash();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pump_until([&] {
            return eval("return document.getElementById('content')?.dataset.loading ?? null;") ==
                   "\"false\"";
        })) << round;
        EXPECT_TRUE(shows(".page-reloaded-notice", "화면이 예기치 않게 멈춰 다시 불러왔습니다."))
            << round;
        EXPECT_TRUE(shows(".topbar .location strong", "다운로드")) << round;
        // The mark is taken off the address, so a later load shows no banner by itself.
        EXPECT_EQ(eval("return location.hash;"), "\"\"");
        if (round == 1) {
            picture("page-reloaded");
            // The dead page's call ends now; its answer has nowhere to go.
            go.set_value();
            ASSERT_TRUE(pump_until([&] { return finished.load(); }));
            pump_a_while();
            EXPECT_TRUE(std::find(answered.begin(), answered.end(), "ai_scan") ==
                        answered.end());
            // The new page's own calls are answered.
            EXPECT_EQ(settle_in_page("window.__VARUNO_IPC__.invoke('snapshot', {})")["ok"], true);
        }
    }

    // A fourth crash within five minutes: the static page, which gets no answers.
    crash();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(shows("main", "화면을 복구하지 못했습니다"));
    EXPECT_TRUE(shows("main", "런처를 닫은 뒤 다시 시작해 주세요."));
    picture("page-unrecoverable");
    auto refused = settle_in_page("window.__VARUNO_IPC__.invoke('snapshot', {})");
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["e"], "이 페이지에서는 명령을 사용할 수 없습니다.");
}

TEST_F(WindowTest, EveryMainViewIsDrawnAndSavedAsAPicture) {
    int width = 0, height = 0;
    gtk_window_get_size(window->window(), &width, &height);
    EXPECT_EQ(width, 1240);
    EXPECT_EQ(height, 820);
    const std::filesystem::path folder = std::filesystem::path(VARUNO_BUILD_DIR) / "window-views";
    const std::pair<const char*, const char*> views[] = {
        {"홈", "home"}, {"인스턴스", "instances"}, {"서버", "servers"},
        {"친구", "friends"}, {"다운로드", "downloads"}, {"설정", "settings"},
    };
    for (const auto& [word, file] : views) {
        click("#primary-navigation button", word);
        ASSERT_TRUE(pump_until([&] {
            return eval("return document.querySelector('#content .view')?.dataset.view ?? null;") == js_text(word);
        }));
        if (std::string(word) != "홈") {
            EXPECT_EQ(eval("return document.querySelector('.page-title h1').textContent;"), js_text(word));
        }
        EXPECT_EQ(eval("return document.querySelector('[aria-current=page]').title;"), js_text(word));
        settle_animations();
        save_snapshot(window->web_view(), folder / (std::string(file) + ".png"));
    }
    // The settings view once more in light mode with a custom accent.
    click(".segmented button", "라이트 모드");
    click(".accent-swatch", "남색 강조색");
    ASSERT_TRUE(shows(".settings-status", "저장됨"));
    settle_animations();
    save_snapshot(window->web_view(), folder / "settings-light-accent.png");

    // Ctrl+B collapses the sidebar to its icons and remembers the choice.
    click("#primary-navigation button", "홈");
    eval("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'b', code: 'KeyB', ctrlKey: true, "
         "bubbles: true, cancelable: true })); return null;");
    ASSERT_TRUE(pump_until([&] { return eval("return document.querySelector('.shell').dataset.menuExpanded;") == "\"false\""; }));
    // The choice is stored by an effect after the render that shows it.
    EXPECT_TRUE(pump_until([&] {
        return eval("return localStorage.getItem('varuno.navigation-display');") == "\"collapsed\"";
    }));
    settle_animations();
    save_snapshot(window->web_view(), folder / "home-collapsed.png");

    // The window keeps its minimum size.
    gtk_window_resize(window->window(), 200, 200);
    pump_a_while();
    gtk_window_get_size(window->window(), &width, &height);
    EXPECT_GE(width, 360);
    EXPECT_GE(height, 480);

    // A narrow window: the sidebar becomes one row of cells above the content.
    gtk_window_resize(window->window(), 480, 760);
    ASSERT_TRUE(pump_until([&] { return eval("return window.innerWidth;") == "480"; }));
    click("#primary-navigation button", "홈");
    EXPECT_EQ(eval("return getComputedStyle(document.querySelector('.sidebar')).position;"), "\"sticky\"");
    settle_animations();
    save_snapshot(window->web_view(), folder / "home-narrow.png");
}

TEST_F(WindowTest, AQuickActionJumpLandsOnceTheLazyViewHasArrived) {
    // The view 설정 comes in a chunk of its own; holding the page's requests keeps it on the way.
    window->hold_page_requests();
    click(".quick-action-trigger", "빠른 작업");
    ASSERT_TRUE(shows("dialog[open]", "브이점프"));
    set_value("dialog[open] input[type=search]", "브이팔레트");
    ASSERT_TRUE(shows("dialog[open] .quick-result", "강조색 설정"));
    ASSERT_EQ(eval("document.querySelector('dialog[open] .quick-result').click(); return true;"),
              "true");
    ASSERT_TRUE(pump_until([&] {
        return eval("return document.querySelector('#content .view-loading') !== null;") == "true";
    }));
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    pump_until([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(eval("return document.querySelector('.accent-row') === null;"), "true");

    window->release_page_requests();
    ASSERT_TRUE(shows("#content .view[data-view=\"설정\"]", "강조색"));
    // The jump lands on its element, or, had it come too early, on the content block.
    ASSERT_TRUE(pump_until([&] {
        return eval(
                   "const e = document.activeElement;"
                   " return e?.dataset.jump === 'accent' || e?.id === 'content';") == "true";
    }));
    EXPECT_EQ(eval("return document.activeElement.dataset.jump ?? null;"), "\"accent\"");
    EXPECT_EQ(eval("return document.activeElement.getAttribute('aria-label');"), "\"강조색 코드\"");

    // A server entry leads to that server's settings; the page reads the new server within its
    // snapshot loop.
    auto input = vt::valid_server_input();
    input.name = "주말 마을";
    input.port = vt::free_port();
    auto core = dispatcher.core();
    ASSERT_TRUE(servers::create_local_server(core->storage, input, core->lan_addresses(),
                                             std::chrono::system_clock::now()));
    click(".quick-action-trigger", "빠른 작업");
    set_value("dialog[open] input[type=search]", "주말 마을");
    ASSERT_TRUE(shows("dialog[open] .quick-result", "서버 설정주말 마을"));
    picture("quick-actions-server");
    click("dialog[open] .quick-result", "서버 설정주말 마을");
    ASSERT_TRUE(shows(".topbar .location", "서버설정 / 주말 마을"));
    EXPECT_TRUE(shows(".server-tabs [aria-current=page]", "설정"));
    EXPECT_TRUE(shows(".server-tab-content", "서버 이름"));
}

TEST(PageHold, ThePageWaitsForItsFilesUntilReleased) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    vt::TempDir dir;
    auto context = shell::build_shell_context();
    context.web_data_in_memory = true;
    app::Dispatcher dispatcher;
    app::register_commands(dispatcher);
    auto created = shell::Shell::create(context, dispatcher);
    ASSERT_TRUE(created) << created.error().message;
    auto& window = *created;
    bool requested = false;
    g_signal_connect(window->web_view(), "resource-load-started",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebResource*, WebKitURIRequest*, gpointer flag) {
                         *static_cast<bool*>(flag) = true;
                     }),
                     &requested);
    window->hold_page_requests();
    window->load_page();
    window->show();
    ASSERT_TRUE(pump_until([&] { return requested; }));
    for (int i = 0; i < 200; ++i) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    EXPECT_EQ(call_in_page(window->web_view(), "return document.getElementById('content') !== null;"),
              "false");

    // Registered now: the page loads and its first call finds Core.
    dispatcher.set_core(*app::Core::create(dir.path()));
    window->release_page_requests();
    EXPECT_TRUE(pump_until([&] {
        return call_in_page(window->web_view(), "return document.getElementById('content')?.dataset.loading ?? null;") ==
               "\"false\"";
    }));
}
