#pragma once
// The real window under Xvfb for the shell tests: the embedded launcher page over a real Core on
// a temporary data root, with helpers that run script in the page, wait for it and take pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/events.hpp"
#include "instances/instance_store.hpp"
#include "mods/mods_folder.hpp"
#include "shell/first_paint.hpp"
#include "shell/shell.hpp"
#include "support/page_function.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

using nlohmann::json;

inline void run_loop(GMainLoop* loop) {
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

// Runs an async function body in the page and returns its result as JSON text.
inline std::string call_in_page(WebKitWebView* view, const std::string& body) {
    PageAnswer answer = run_page_function(view, body);
    EXPECT_EQ(answer.error, "");
    return answer.json_text;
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

// Whether a WebKit helper process started by this test is still alive (a zombie counts as ended).
inline bool has_web_helper_child() {
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        const auto open = line.find('(');
        if (close == std::string::npos || open == std::string::npos || close + 4 > line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (state != "Z" && parent == self && line.compare(open + 1, 6, "WebKit") == 0) return true;
    }
    return false;
}

inline void pump_a_while() {
    for (int i = 0; i < 100; ++i) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
}

// What the window shows, as an image surface the caller destroys (null when it failed).
inline cairo_surface_t* take_snapshot(WebKitWebView* view) {
    struct Shot {
        GMainLoop* loop;
        cairo_surface_t* surface = nullptr;
    } shot{g_main_loop_new(nullptr, FALSE)};
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<Shot*>(data);
            s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            g_main_loop_quit(s->loop);
        },
        &shot);
    run_loop(shot.loop);
    return shot.surface;
}

// Writes what the window shows as a PNG; the reviewer's look at each screen.
inline void save_snapshot(WebKitWebView* view, const std::filesystem::path& file) {
    cairo_surface_t* surface = take_snapshot(view);
    ASSERT_NE(surface, nullptr);
    std::filesystem::create_directories(file.parent_path());
    EXPECT_EQ(cairo_surface_write_to_png(surface, file.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

inline std::string js_text(const std::string& text) { return json(text).dump(); }

class WindowHarness : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    }
    void SetUp() override {
        if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
        context = shell::build_shell_context();
        context.web_data_in_memory = true;
        attach_test_commands();
        app::register_commands(dispatcher);
        replace_commands();
        auto core = app::Core::create(dir.path(), core_options());
        ASSERT_TRUE(core) << core.error().message;
        dispatcher.set_core(*core);
        open_window();
    }

    // Opens the window and waits until the launcher has read its first snapshot.
    void open_window() {
        auto created = shell::Shell::create(context, dispatcher);
        ASSERT_TRUE(created) << created.error().message;
        window = std::move(*created);
        // As the program does before it shows the window.
        shell::paint_background(GTK_WIDGET(window->window()), window->web_view(),
                                shell::stored_page_background(dir.path()));
        app::start_event_forwarding(dispatcher.core(), window->app_handle());
        window->show();
        window->load_page();
        ASSERT_TRUE(pump_until([&] { return eval("return document.getElementById('content')?.dataset.loading ?? null;") == "\"false\""; }));
    }

    std::string eval(const std::string& body) { return call_in_page(window->web_view(), body); }

    // The view's chunk is in, and the entrance animations and colour transitions end, before a
    // picture is taken.
    void settle_animations() {
        ASSERT_TRUE(pump_until([&] {
            return eval("return document.querySelector('#content .view-loading') === null;") ==
                   "true";
        }));
        ASSERT_TRUE(pump_until([&] {
            // Spinners turn for as long as their work runs; only finite animations are waited for.
            return eval("return document.getAnimations().every(a => a.playState !== 'running'"
                        " || a.effect?.getTiming().iterations === Infinity);") == "true";
        }));
        // The view paints the finished frame a little after the animation clock ends.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        pump_until([&] { return std::chrono::steady_clock::now() > until; });
    }

    // The finished frame of what the window shows, saved as build/window-views/<name>.png.
    void picture(const std::string& name) {
        settle_animations();
        save_snapshot(window->web_view(), std::filesystem::path(VARUNO_BUILD_DIR) / "window-views" / (name + ".png"));
    }

    // Sets a React-controlled field or selection the way a user's input reaches it.
    void set_value(const std::string& selector, const std::string& value) {
        ASSERT_EQ(eval("const el = document.querySelector(" + js_text(selector) + "); if (!el) return false;"
                       "const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype"
                       " : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;"
                       "Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, " + js_text(value) + ");"
                       "el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));"
                       "return true;"),
                  "true")
            << selector;
    }

    // Clicks the first element matching the selector whose text or accessible name is `name`.
    void click(const std::string& selector, const std::string& name) {
        ASSERT_EQ(eval(named_element(selector, name) + "if (!el) return false; el.click(); return true;"),
                  "true")
            << selector << " " << name;
    }

    // Whether the first element matching the selector whose text or accessible name is `name`
    // comes to be shown and enabled: a click on a button still disabled by earlier work is lost.
    bool enabled(const std::string& selector, const std::string& name) {
        return pump_until(
            [&] { return eval(named_element(selector, name) + "return !!el && !el.disabled;") == "true"; });
    }

    // Script that sets `el` to the first element matching the selector whose text or accessible
    // name is `name` (undefined when none is).
    static std::string named_element(const std::string& selector, const std::string& name) {
        return "const el = Array.from(document.querySelectorAll(" + js_text(selector) +
               ")).find(e => e.getAttribute('aria-label') === " + js_text(name) +
               " || e.textContent.trim() === " + js_text(name) + ");";
    }

    // Sets the field under the label with this text.
    void set_field(const std::string& label, const std::string& value) {
        ASSERT_EQ(eval("const l = Array.from(document.querySelectorAll('label')).find(l =>"
                       " l.querySelector('.field-label')?.textContent === " + js_text(label) +
                       "); if (!l) return false; l.querySelector('input, textarea, select').dataset.field = " +
                       js_text(label) + "; return true;"),
                  "true")
            << label;
        set_value("[data-field=" + js_text(label) + "]", value);
    }

    // Ticks the box under the open dialog's label that reads `label`.
    void tick_in_dialog(const std::string& label) {
        ASSERT_EQ(eval("const box = Array.from(document.querySelectorAll('dialog[open] label'))"
                       ".find(l => l.textContent.trim() === " + js_text(label) +
                       ")?.querySelector('input'); if (!box) return false; box.click(); return box.checked;"),
                  "true")
            << label;
    }

    // What the page shows under the selector, for failure messages.
    std::string text(const std::string& selector) {
        return eval("return Array.from(document.querySelectorAll(" + js_text(selector) +
                    ")).map(e => e.textContent).join(' | ');");
    }

    bool shows(const std::string& selector, const std::string& text) {
        return pump_until([&] {
            return eval("return Array.from(document.querySelectorAll(" + js_text(selector) +
                        ")).some(e => e.textContent.includes(" + js_text(text) + "));") == "true";
        });
    }

    // Commands the table has but the back end does not register.
    virtual void attach_test_commands() {}
    // WebKit's network process writes its storage folders as it shuts down: wait for it to end
    // before the web data folder is removed, so nothing of it reappears in the temporary folder.
    void TearDown() override {
        if (!window) return;
        window.reset();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (has_web_helper_child() && std::chrono::steady_clock::now() < until) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(2000);
        }
    }

    // Stand-ins for registered commands (a native dialog, a restart), put in their place
    // (`Dispatcher::replace`).
    virtual void replace_commands() {}
    virtual app::CoreOptions core_options() { return {}; }

    json settle_in_page(const std::string& call) {
        return json::parse(call_in_page(
            window->web_view(), "return await " + call + ".then(v => ({ ok: true, v }), e => ({ ok: false, e }));"));
    }

    // Stores a Fabric instance of 4096 MiB, as most window tests start from one.
    instances::Instance store_fabric_instance(const std::string& id, const std::string& name,
                                              const std::string& version = "1.20.1") {
        instances::Instance instance;
        instance.id = id;
        instance.name = name;
        instance.version = version;
        instance.loader = "fabric";
        instance.memory_mb = 4096;
        EXPECT_TRUE(instances::upsert_instance(dispatcher.core()->storage, instance));
        return instance;
    }

    // Stores that Fabric instance and makes its mods folder, which it answers.
    std::filesystem::path store_fabric_mods_folder(const std::string& id, const std::string& name) {
        const instances::Instance instance = store_fabric_instance(id, name);
        auto folder = mods::resolve_mods_folder(dispatcher.core()->storage, instance);
        EXPECT_TRUE(folder) << folder.error().message;
        if (!folder) return {};
        std::filesystem::create_directories(*folder);
        return *folder;
    }

    // Opens the editor of the named instance from its card.
    void open_instance_editor(const std::string& name) {
        click("#primary-navigation button", "인스턴스");
        ASSERT_TRUE(shows(".instances-section", name));
        click(".instance-card button", name + " 설정");
        ASSERT_TRUE(shows(".management-screen h1", "인스턴스 설정"));
    }

    // Opens the tool sheet `tool` (whose heading is `heading`) of the named instance from its
    // card's editor.
    void open_instance_tool(const std::string& name, const std::string& tool, const std::string& heading) {
        ASSERT_NO_FATAL_FAILURE(open_instance_editor(name));
        click(".editor-tools button", tool);
        ASSERT_TRUE(shows(".management-screen h1", heading));
    }

    // Opens the sheet "모드 관리" of the named instance from its card's editor.
    void open_mods_manager(const std::string& name) {
        open_instance_tool(name, "모드 관리", "모드 관리");
        EXPECT_TRUE(shows(".management-location", "인스턴스 / " + name));
    }

    TempDir dir;
    shell::ShellContext context;
    app::Dispatcher dispatcher;
    std::unique_ptr<shell::Shell> window;
};

}  // namespace varuno::testing
