// Time from process start to the first command the page gets answered, in the real window,
// against a minimal GTK + WebKit program that serves one page from a custom scheme and
// answers one script message: what the launcher adds on top of the toolkit itself.
//
// Run under a display, for example `xvfb-run -a build/bench/startup_shell_bench [rounds]`.
// Each round starts both programs once, in alternating order; the time of one start runs from
// just before the process is spawned to the answer, both read on the monotonic clock.
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/run.hpp"

extern char** environ;

namespace {

constexpr int kDefaultRounds = 25;
constexpr const char* kLauncherMode = "--launcher-once";
constexpr const char* kBaselineMode = "--baseline-once";
constexpr const char* kAnsweredMark = "answered ";

double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void report_answer(const std::string& command) {
    std::printf("%s%.3f %s\n", kAnsweredMark, monotonic_ms(), command.c_str());
    std::fflush(stdout);
}

// The launcher itself, on a fresh data folder, ended after its first answer.
int launcher_once(int argc, char** argv) {
    auto data = std::filesystem::temp_directory_path() / ("varuno-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    varuno::shell::RunHooks hooks;
    bool reported = false;
    hooks.on_reply = [&](const std::string& command) {
        if (reported) return;
        reported = true;
        report_answer(command);
        gtk_main_quit();
    };
    // The mode switch is not the launcher's to read.
    argv[1] = argv[0];
    int status = varuno::shell::program_main(argc - 1, argv + 1, hooks);
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return reported ? 0 : (status ? status : 1);
}

constexpr const char* kBaselinePage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>b</title></head><body>"
    "<script>window.webkit.messageHandlers.bench.postMessage('ping')"
    ".then((t) => { document.body.dataset.answer = t; });</script></body></html>";

void serve_baseline_page(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(kBaselinePage, -1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kBaselinePage)), "text/html");
    g_object_unref(stream);
}

gboolean answer_baseline_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "pong");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    report_answer("ping");
    gtk_main_quit();
    return TRUE;
}

// The least program of the same kind: window, view, scheme, one page, one answered message.
int baseline_once() {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bench", &serve_baseline_page, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(&answer_baseline_message),
                     nullptr);
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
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

// Starts this program in `mode` and returns the milliseconds to its answer.
std::optional<double> time_one_start(const char* mode) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char self[] = "/proc/self/exe";
    std::string mode_arg = mode;
    char* argv[] = {self, mode_arg.data(), nullptr};
    pid_t pid = 0;
    double spawned_at = monotonic_ms();
    int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    auto at = text.find(kAnsweredMark);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(text.c_str() + at + std::strlen(kAnsweredMark), nullptr) - spawned_at;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int compare(int rounds) {
    std::vector<double> launcher, baseline, ratios;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which program goes first, so neither always meets warm caches.
        bool launcher_first = round % 2 == 0;
        std::optional<double> a = time_one_start(launcher_first ? kLauncherMode : kBaselineMode);
        std::optional<double> b = time_one_start(launcher_first ? kBaselineMode : kLauncherMode);
        std::optional<double> l = launcher_first ? a : b, m = launcher_first ? b : a;
        if (!l || !m) {
            std::fprintf(stderr, "round %d: a program ended without an answer\n", round + 1);
            return 1;
        }
        launcher.push_back(*l);
        baseline.push_back(*m);
        ratios.push_back(*l / *m);
        std::printf("round %2d: launcher %7.1f ms, baseline %7.1f ms, ratio %.3f\n", round + 1, *l, *m, *l / *m);
    }
    std::printf("median of %d rounds: launcher %.1f ms, baseline %.1f ms\n", rounds, median(launcher),
                median(baseline));
    std::printf("median of the per-round ratios (launcher / baseline): %.3f\n", median(ratios));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kLauncherMode) == 0) return launcher_once(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kBaselineMode) == 0) return baseline_once();
    int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    return compare(rounds > 0 ? rounds : kDefaultRounds);
}
