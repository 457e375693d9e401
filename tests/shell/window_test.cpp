// The real window under Xvfb: the embedded page, the Linux flag, commands and events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/core.hpp"
#include "app/events.hpp"
#include "shell/shell.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

struct Evaluation {
    GMainLoop* loop;
    std::string json_text;
    std::string error;
};

// Runs an async function body in the page and returns its result as JSON text.
std::string call_in_page(WebKitWebView* view, const std::string& body) {
    Evaluation ev{g_main_loop_new(nullptr, FALSE), {}, {}};
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* e = static_cast<Evaluation*>(data);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                char* text = jsc_value_to_json(value, 0);
                e->json_text = text ? text : "null";
                g_free(text);
                g_object_unref(value);
            } else {
                e->error = error ? error->message : "unknown";
                if (error) g_error_free(error);
            }
            g_main_loop_quit(e->loop);
        },
        &ev);
    g_main_loop_run(ev.loop);
    g_main_loop_unref(ev.loop);
    EXPECT_EQ(ev.error, "");
    return ev.json_text;
}

// Lets the event loop run until `done` holds, with a generous bound so a broken page fails.
template <class F>
bool pump_until(F done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return true;
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    }
    void SetUp() override {
        if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
        context = shell::build_shell_context();
        attach_test_commands();
        app::register_commands(dispatcher);
        dispatcher.set_core(*app::Core::create(dir.path()));
        auto created = shell::Shell::create(context, dispatcher);
        ASSERT_TRUE(created) << created.error().message;
        window = std::move(*created);
        window->show();
        window->load_page();
        ASSERT_TRUE(pump_until([&] {
            return call_in_page(window->web_view(),
                                "const s = document.getElementById('bridge-status');"
                                "return s ? s.dataset.state : null;") == "\"done\"";
        }));
    }

    virtual void attach_test_commands() {}

    json settle_in_page(const std::string& call) {
        return json::parse(call_in_page(
            window->web_view(), "return await " + call + ".then(v => ({ ok: true, v }), e => ({ ok: false, e }));"));
    }

    vt::TempDir dir;
    shell::ShellContext context;
    app::Dispatcher dispatcher;
    std::unique_ptr<shell::Shell> window;
};

// The page starts a command that ends only when the test says so.
class SlowCommandTest : public WindowTest {
protected:
    void attach_test_commands() override {
        dispatcher.add("social_view", [this](app::CommandContext&) -> app::CommandResult {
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

}  // namespace

TEST_F(WindowTest, PageSeesTheFlagAndShowsTheAnswerOfACommand) {
    auto view = window->web_view();
    EXPECT_EQ(call_in_page(view, "return window.__VARUNO_LINUX__;"), "true");
    EXPECT_EQ(call_in_page(view, "return document.title;"), "\"Varuno\"");
    EXPECT_EQ(call_in_page(view, "return document.getElementById('product-name').textContent;"), "\"Varuno\"");
    EXPECT_EQ(call_in_page(view, "return document.getElementById('linux-flag').textContent;"), "\"true\"");
    EXPECT_EQ(call_in_page(view, "return document.getElementById('command-answer').textContent;"), "\"null\"");
    // The style sheet applies (it is dropped when its type does not reach the page).
    EXPECT_EQ(call_in_page(view, "return getComputedStyle(document.body).backgroundColor;"), "\"rgb(24, 26, 30)\"");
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

TEST_F(WindowTest, EventsArriveAsDataOnlyWhileListened) {
    auto view = window->web_view();
    call_in_page(view,
                 "window.__got = [];"
                 "window.__id = window.__VARUNO_IPC__.listen('launcher:notice', p => window.__got.push(p));"
                 "return null;");
    // Let the listen message reach the shell before sending.
    pump_until([&] { return call_in_page(view, "return 1;") == "1"; });
    const std::string tricky = "</script>\"'); alert(1); //\u2028 끝";
    window->app_handle()->emit("launcher:notice", json(tricky).dump());
    window->app_handle()->emit("launcher:job", json({{"id", "j"}}).dump());
    ASSERT_TRUE(pump_until([&] { return call_in_page(view, "return window.__got.length;") == "1"; }));
    EXPECT_EQ(json::parse(call_in_page(view, "return window.__got[0];")), tricky);

    call_in_page(view, "window.__VARUNO_IPC__.unlisten(window.__id); return null;");
    pump_until([&] { return call_in_page(view, "return 1;") == "1"; });
    window->app_handle()->emit("launcher:notice", json("again").dump());
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(call_in_page(view, "return window.__got.length;"), "1");
}

TEST_F(WindowTest, NavigationAwayFromTheEmbeddedPageIsRefused) {
    auto view = window->web_view();
    call_in_page(view, "location.href = 'https://example.invalid/'; return null;");
    call_in_page(view, "window.open('file:///etc/passwd'); return null;");
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    std::string uri = webkit_web_view_get_uri(view);
    EXPECT_TRUE(shell::is_own_uri(uri)) << uri;
    EXPECT_EQ(call_in_page(view, "return document.getElementById('product-name').textContent;"), "\"Varuno\"");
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
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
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
                 "window.__VARUNO_IPC__.invoke('social_view', {}).then(() => {}, () => {}); return null;");
    ASSERT_TRUE(pump_until([&] { return started.load(); }));
    window.reset();
    go.set_value();
    ASSERT_TRUE(pump_until([&] { return finished.load(); }));
    for (int i = 0; i < 200; ++i) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    EXPECT_TRUE(answered.empty());
}

TEST(PageHold, ThePageWaitsForItsFilesUntilReleased) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    vt::TempDir dir;
    auto context = shell::build_shell_context();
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
    EXPECT_EQ(call_in_page(window->web_view(), "return document.getElementById('bridge-status') !== null;"),
              "false");

    // Registered now: the page loads and its first call finds Core.
    dispatcher.set_core(*app::Core::create(dir.path()));
    window->release_page_requests();
    EXPECT_TRUE(pump_until([&] {
        return call_in_page(window->web_view(), "return document.getElementById('command-answer')?.textContent ?? null;") ==
               "\"null\"";
    }));
}
