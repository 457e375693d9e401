#pragma once
// What the window benchmarks share: the monotonic clock, starting this program again in one of
// its modes, medians, and the least GTK + WebKit program of the launcher's kind (window, view,
// custom scheme, one page, one answered script message), the yardstick the launcher is held to.

#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/run.hpp"

extern char** environ;

namespace varuno::bench {

// The switches by which a bench starts itself again as one of the two programs.
inline constexpr const char* kLauncherMode = "--launcher-once";
inline constexpr const char* kBaselineMode = "--baseline-once";

inline double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct SelfRun {
    double spawned_at_ms = 0;  // just before the spawn, on the monotonic clock
    std::string output;        // everything the run wrote to its standard output
};

// The fresh data folder of one launcher run, named by the run's process id.
inline std::filesystem::path launcher_data_dir(pid_t pid) {
    return std::filesystem::temp_directory_path() / ("varuno-bench-" + std::to_string(pid));
}

// Waits, for at most ten seconds, until every process left to this one has ended: the web
// processes of a run outlive it for a moment and may still write into its data folder.
inline void reap_orphans() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        pid_t ended = waitpid(-1, nullptr, WNOHANG);
        if (ended < 0 && errno != EINTR) return;  // none left
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs this program again with `args` and waits for it to end, and for the processes it started.
inline std::optional<SelfRun> run_self(const std::vector<std::string>& args) {
    // What the run leaves running comes back to this process, which can then wait for it.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string self = "/proc/self/exe";
    std::vector<std::string> words = args;
    std::vector<char*> argv{self.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    SelfRun run;
    pid_t pid = 0;
    run.spawned_at_ms = monotonic_ms();
    int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return std::nullopt;
    }
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        run.output.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reap_orphans();
    // The launcher may end its process without returning; its data folder is removed here.
    std::error_code ec;
    std::filesystem::remove_all(launcher_data_dir(pid), ec);
    return run;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Set by a bench for the runs it starts: the data folder they keep between starts, as a user's
// is, instead of a fresh one each.
inline constexpr const char* kKeptDataVariable = "VARUNO_BENCH_KEPT_DATA";

// The launcher itself on a fresh data folder, removed afterwards, or on the kept one; argv[1] is
// the bench's mode switch, which is not the launcher's to read.
inline int run_launcher(int argc, char** argv, const shell::RunHooks& hooks) {
    const char* kept = std::getenv(kKeptDataVariable);
    auto data = kept ? std::filesystem::path(kept) : launcher_data_dir(getpid());
    std::filesystem::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    argv[1] = argv[0];
    int status = shell::program_main(argc - 1, argv + 1, hooks);
    std::error_code ec;
    if (!kept) std::filesystem::remove_all(data, ec);
    return status;
}

// The hardware-acceleration policies by name, so a bench can try each on the launcher.
inline std::optional<WebKitHardwareAccelerationPolicy> policy_named(const std::string& name) {
    if (name == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    if (name == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    if (name == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    return std::nullopt;
}

inline void apply_policy(WebKitWebView* view, const std::string& name) {
    if (auto policy = policy_named(name))
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         *policy);
}

struct BenchModes {
    int (*launcher)(int argc, char** argv);  // argv[2], when given, is the policy
    int (*baseline)(const std::string& policy);  // empty: WebKit's own default; none: no such mode
    int (*compare)(int rounds, const std::string& policy);
    int default_rounds;
};

// The entry of a window bench: `[rounds] [policy]`, or one of the two programs once.
inline int bench_main(int argc, char** argv, const BenchModes& modes) {
    if (argc > 1 && std::strcmp(argv[1], kLauncherMode) == 0) return modes.launcher(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kBaselineMode) == 0 && modes.baseline)
        return modes.baseline(argc > 2 ? argv[2] : "");
    int rounds = argc > 1 ? std::atoi(argv[1]) : modes.default_rounds;
    std::string policy = argc > 2 ? argv[2] : "";
    if (!policy.empty() && !policy_named(policy)) {
        std::fprintf(stderr, "policy: always, never or on-demand\n");
        return 2;
    }
    return modes.compare(rounds > 0 ? rounds : modes.default_rounds, policy);
}

namespace minimal {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>b</title></head><body>"
    "<script>window.webkit.messageHandlers.bench.postMessage('ping')"
    ".then((t) => { document.body.dataset.answer = t; });</script></body></html>";

inline void serve_page(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, -1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)),
                                     "text/html");
    g_object_unref(stream);
}

inline gboolean answer_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer on_answer) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "pong");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    (*static_cast<std::function<void()>*>(on_answer))();
    return TRUE;
}

}  // namespace minimal

// Runs the minimal program; `on_answer` is called on the main loop once the page's message is
// answered and ends the loop when it is done (gtk_main_quit). `policy`, when named, is its
// hardware-acceleration policy.
inline int run_minimal_program(std::function<void()> on_answer, const std::string& policy = {}) {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bench", &minimal::serve_page, nullptr,
                                           nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bench",
                     G_CALLBACK(&minimal::answer_message), &on_answer);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    apply_policy(WEBKIT_WEB_VIEW(view), policy);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1240, 820);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://app/index.html");
    gtk_main();
    gtk_widget_destroy(window);
    g_object_unref(content);
    g_object_unref(context);
    return 0;
}

}  // namespace varuno::bench
