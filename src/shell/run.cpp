#include "shell/run.hpp"

#include <glib-unix.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/events.hpp"
#include "app/self_test.hpp"
#include "app/startup.hpp"
#include "base/runtime.hpp"
#include "linux_check/linux_check.hpp"
#include "loaders/installer_runner.hpp"
#include "shell/first_paint.hpp"
#include "shell/shell.hpp"
#include "storage/data_root.hpp"

namespace varuno::shell {

namespace {

constexpr std::size_t kContextThreadStack = 8u << 20;

bool g_fatal = false;  // main thread only
std::string g_fatal_cause;  // main thread only: the failed step's own sentence

void quit_loop() {
    if (gtk_main_level() > 0) gtk_main_quit();
}

void print_line(const std::string& text) {
    std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// SIGTERM, SIGINT and SIGHUP end the program at once, past the close guard and the tray: the
// installers' groups are killed, games go on as at any exit, and jobs are not waited for (the next
// start finds them interrupted). It ends without static destructors, since the shared runtime's
// tasks may still be running.
gboolean end_on_signal(gpointer signal_number) {
    loaders::kill_running_installers();
    std::fflush(nullptr);
    ::_exit(128 + GPOINTER_TO_INT(signal_number));
}

void watch_end_signals() {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(signal_number, &end_on_signal, GINT_TO_POINTER(signal_number));
}

// Builds the shell context on its own thread with a large stack, as the window build needs,
// while the main thread goes on to the data root and the toolkit; `take` waits for it.
class ContextBuild {
public:
    ContextBuild() {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) return;
        pthread_attr_setstacksize(&attr, kContextThreadStack);
        started_ = pthread_create(&thread_, &attr, &ContextBuild::build, this) == 0;
        pthread_attr_destroy(&attr);
    }
    ~ContextBuild() { (void)take(); }
    ContextBuild(const ContextBuild&) = delete;
    ContextBuild& operator=(const ContextBuild&) = delete;

    std::optional<ShellContext> take() {
        if (!started_) return std::nullopt;
        started_ = false;
        pthread_join(thread_, nullptr);
        return std::move(context_);
    }

private:
    static void* build(void* self) {
        auto* job = static_cast<ContextBuild*>(self);
        try {
            job->context_ = build_shell_context();
        } catch (...) {
            job->context_.reset();
        }
        return nullptr;
    }

    pthread_t thread_{};
    bool started_ = false;
    std::optional<ShellContext> context_;
};

struct SetupState {
    std::filesystem::path data_root;
    std::shared_ptr<std::uint8_t> stage;
    app::Dispatcher* dispatcher;
    Shell* shell;
    std::thread builder{};
};

// The setup hook's second half, on the main thread once Core is built: registers it and only
// then lets the page's files through.
void finish_setup(SetupState& s, Result<std::shared_ptr<app::Core>> core) {
    if (!core) {
        fatal_error(core.error().message);
        return;
    }
    *s.stage = 5;
    app::start_event_forwarding(*core, s.shell->app_handle());
    s.dispatcher->set_core(*core);
    s.shell->close_request = [dispatcher = s.dispatcher, app = s.shell->app_handle()] {
        return app::on_close_requested(dispatcher->core().get(), *app);
    };
    *s.stage = 6;
    s.shell->release_page_requests();
}

// The setup hook. Core is built on a thread of its own while the main loop starts the web
// view's processes; the page's files are held back until then, so its first call finds Core.
gboolean setup_app(gpointer data) {
    auto* s = static_cast<SetupState*>(data);
    *s->stage = 4;
    s->builder = std::thread([s] {
        auto core = app::Core::create(s->data_root);
        base::shared_runtime();  // the pools' threads start here, not on the main thread
        queue_on_main_thread([s, core = std::move(core)] { finish_setup(*s, core); });
    });
    return G_SOURCE_REMOVE;
}

}  // namespace

void fatal_error(const std::string& text) {
    g_fatal_cause = text;
    g_fatal = true;
    quit_loop();
}

std::uint8_t run(const RunHooks& hooks) {
    // Handled by the main loop once it runs; until then a signal waits for it.
    watch_end_signals();
    ContextBuild build;
    auto base = app::locate_app_data_dir();
    if (!base) return app::kStageNoDataFolder;
    auto app_data_dir = *base / app::kApplicationId;
    auto data_root = storage::resolve_data_root(app_data_dir);
    if (!data_root) {
        print_line(app::kDataRootFailureLine);
        return app::kStageDataRoot;
    }
    auto stage = std::make_shared<std::uint8_t>(3);

    // The names are fixed ones; the toolkit starts while the context's icon is drawn.
    const ShellContext names;
    g_set_prgname(names.package_name.c_str());
    g_set_application_name(names.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return app::stage_code(*stage);
    auto context = build.take();
    if (!context) {
        print_line("Varuno: the generated shell context failed during creation");
        std::exit(101);
    }

    app::Dispatcher dispatcher;
    app::register_commands(dispatcher);
    auto shell = Shell::create(*context, dispatcher);
    if (!shell) {
        g_fatal_cause = shell.error().message;
        return app::stage_code(*stage);
    }
    // The page's background from the first frame: no white window while Core and the page load.
    paint_background(GTK_WIDGET((*shell)->window()), (*shell)->web_view(),
                     stored_page_background(*data_root));
    (*shell)->on_reply = hooks.on_reply;
    if (hooks.on_view) hooks.on_view((*shell)->web_view());
    (*shell)->set_app_data_dir(app_data_dir);
    g_signal_connect((*shell)->window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { quit_loop(); }),
                     nullptr);
    // The page starts loading now, so the web view's processes start beside the window and
    // Core; its files wait until Core is registered.
    (*shell)->hold_page_requests();
    (*shell)->load_page();
    (*shell)->show();

    SetupState setup{*data_root, stage, &dispatcher, shell->get()};
    g_idle_add_full(G_PRIORITY_HIGH, &setup_app, &setup, nullptr);
    gtk_main();
    // A window closed before Core was built ends the loop first; the build still finishes.
    if (setup.builder.joinable()) setup.builder.join();
    if (g_fatal) return app::stage_code(*stage);
    return 0;
}

int program_main(int argc, char** argv, const RunHooks& hooks) {
    // Before any thread starts, as every thread may read the environment.
    platform::set_for_web_view_only(kWebViewVariables);
    if (argc > 1 && std::strcmp(argv[1], app::kLinuxCheckSwitch) == 0) {
        app::SelfTestBackEnd back_end;
        auto outcome = linux_check::linux_self_test(back_end);
        if (outcome) return 0;
        print_line(std::string(app::kLinuxCheckFailurePrefix) + outcome.error().message);
        return 1;
    }
    std::uint8_t code = run(hooks);
    if (code == 0) return 0;
    // The data-root failure has printed its own line; it still ends the start unsuccessfully.
    if (code != app::kStageDataRoot) print_line(app::start_failure_report(code, g_fatal_cause));
    return 1;
}

}  // namespace varuno::shell
