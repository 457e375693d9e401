// Memory of the window process and its web process (RSS and PSS from /proc/<pid>/smaps_rollup)
// in the real launcher window, against the floor: `memory_floor`, the least GTK + WebKit program
// as a program of its own (none of the launcher's code or libraries mapped), whose page draws
// Korean text in the page's fonts and repaints its whole window once.
//
// Run under a display, for example `xvfb-run -a build/bench/memory_shell_bench [rounds] [policy]`.
// Each round starts the floor, waits for its drawn frame, then starts the launcher beside it. The
// launcher reads itself and the floor at the same moments: once its first snapshot is shown
// ("load"), after its sidebar has opened the other five views one by one, 홈 having been the
// first ("views", read on 설정), and after going back to 홈 ("home"). Every reading waits for the
// page to settle first. Both run at once, so the pages they share (the engine's libraries) count
// half to each in PSS; RSS counts them whole on both sides. Both programs draw the same way in a
// comparison: the rounds run once with
// compositing off ("never", the launcher's own choice) and once with WebKit's "on-demand", the
// same policy given to both sides; `policy` (always, never or on-demand) runs that one alone.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/run.hpp"
#include "shell_bench.hpp"

using varuno::bench::kLauncherMode;
using varuno::bench::median;

namespace {

constexpr int kDefaultRounds = 5;
constexpr const char* kPhaseMark = "phase ";
// Before each reading: the page's timers, collections and paints calm down.
constexpr guint kSettleMs = 3000;
// After each view appears, before the next click.
constexpr guint kViewPauseMs = 500;
constexpr guint kPollMs = 20;
constexpr double kStepDeadlineMs = 60'000;
// The web process's command name as the kernel keeps it (15 characters).
constexpr const char* kWebProcessName = "WebKitWebProces";
// The views the sidebar opens after 홈, in its order.
const std::vector<std::string> kViews = {"인스턴스", "서버", "친구", "다운로드", "설정"};

struct Memory {
    long rss_kb = 0;
    long pss_kb = 0;
};

Memory read_memory(pid_t pid) {
    Memory memory;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    // The first line names the rolled-up range; then "Key:   value kB" lines.
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        long value = 0;
        if (!(words >> key >> value)) continue;
        if (key == "Rss:") memory.rss_kb = value;
        if (key == "Pss:") memory.pss_kb = value;
    }
    return memory;
}

// Set for the launcher's run: the floor's process, read at the launcher's moments.
constexpr const char* kFloorVariable = "VARUNO_BENCH_FLOOR_PID";

// The web processes `parent` started (one for the one page).
std::vector<pid_t> web_processes(pid_t parent) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string name = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent_of = 0;
        rest >> state >> parent_of;
        if (parent_of == parent && name == kWebProcessName)
            found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

// A program's window process and its web processes.
std::pair<Memory, Memory> read_program(pid_t pid) {
    Memory window = read_memory(pid), web;
    for (pid_t child : web_processes(pid)) {
        Memory one = read_memory(child);
        web.rss_kb += one.rss_kb;
        web.pss_kb += one.pss_kb;
    }
    return {window, web};
}

// The launcher and the floor, read one right after the other.
void report_phase(const std::string& phase) {
    const char* floor = std::getenv(kFloorVariable);
    const auto [window, web] = read_program(getpid());
    const auto [floor_window, floor_web] =
        read_program(floor ? static_cast<pid_t>(std::atol(floor)) : 0);
    std::printf("%s%s %ld %ld %ld %ld %ld %ld %ld %ld\n", kPhaseMark, phase.c_str(), window.rss_kb,
                window.pss_kb, web.rss_kb, web.pss_kb, floor_window.rss_kb, floor_window.pss_kb,
                floor_web.rss_kb, floor_web.pss_kb);
    std::fflush(stdout);
}

// Walks the page through its steps on the main loop: wait for a condition in the page, pause,
// run a script, read the memory; the loop ends after the last step.
class Driver {
  public:
    struct Step {
        enum Kind { wait_until, pause, run, measure } kind;
        std::string text;  // the script, or the phase's name
        guint ms = 0;
    };

    Driver(WebKitWebView* view, std::vector<Step> steps) : view_(view), steps_(std::move(steps)) {}

    void start() { advance(); }
    bool failed() const { return failed_; }

  private:
    void advance() {
        if (next_ == steps_.size()) return gtk_main_quit();
        const Step& step = steps_[next_];
        switch (step.kind) {
            case Step::wait_until:
                started_at_ = varuno::bench::monotonic_ms();
                return evaluate(step.text);
            case Step::run:
                return evaluate(step.text);
            case Step::pause:
                return after(step.ms);
            case Step::measure:
                report_phase(step.text);
                ++next_;
                return advance();
        }
    }

    void after(guint ms) {
        g_timeout_add(
            ms,
            [](gpointer self) -> gboolean {
                auto* d = static_cast<Driver*>(self);
                ++d->next_;
                d->advance();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void evaluate(const std::string& script) {
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            &Driver::evaluated, this);
    }

    static void evaluated(GObject* source, GAsyncResult* result, gpointer self) {
        auto* d = static_cast<Driver*>(self);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        bool yes = value && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        const Step& step = d->steps_[d->next_];
        if (step.kind != Step::wait_until || yes) {
            ++d->next_;
            return d->advance();
        }
        if (varuno::bench::monotonic_ms() - d->started_at_ > kStepDeadlineMs) {
            std::fprintf(stderr, "the page never met: %s\n", step.text.c_str());
            d->failed_ = true;
            return gtk_main_quit();
        }
        g_timeout_add(
            kPollMs,
            [](gpointer self) -> gboolean {
                auto* dd = static_cast<Driver*>(self);
                dd->evaluate(dd->steps_[dd->next_].text);
                return G_SOURCE_REMOVE;
            },
            d);
    }

    WebKitWebView* view_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    double started_at_ = 0;
    bool failed_ = false;
};

std::string js_string(const std::string& text) {
    return "'" + text + "'";
}

std::vector<Driver::Step> launcher_steps() {
    using Step = Driver::Step;
    const std::string shown_view =
        "document.querySelector('#content .view')?.dataset.view === %s"
        " && !document.querySelector('#content .view-loading')";
    auto shows = [&](const std::string& word) {
        std::string condition = shown_view;
        condition.replace(condition.find("%s"), 2, js_string(word));
        return condition;
    };
    std::vector<Step> steps = {
        {Step::wait_until, "document.getElementById('content')?.dataset.loading === 'false'"},
        {Step::wait_until, shows("홈")},
        {Step::pause, "", kSettleMs},
        {Step::measure, "load"},
    };
    auto open = [&](const std::string& word) {
        steps.push_back(
            {Step::run, "document.querySelector('#primary-navigation button[aria-label=\"" + word +
                            "\"]').click(); true"});
        steps.push_back({Step::wait_until, shows(word)});
        steps.push_back({Step::pause, "", kViewPauseMs});
    };
    for (const std::string& word : kViews) open(word);
    steps.push_back({Step::pause, "", kSettleMs});
    steps.push_back({Step::measure, "views"});
    open("홈");
    steps.push_back({Step::pause, "", kSettleMs});
    steps.push_back({Step::measure, "home"});
    return steps;
}

int launcher_once(int argc, char** argv) {
    std::unique_ptr<Driver> driver;
    varuno::shell::RunHooks hooks;
    hooks.on_view = [&](WebKitWebView* view) {
        if (argc > 2) varuno::bench::apply_policy(view, argv[2]);
        driver = std::make_unique<Driver>(view, launcher_steps());
    };
    bool started = false;
    hooks.on_reply = [&](const std::string&) {
        if (started || !driver) return;
        started = true;
        driver->start();
    };
    int status = varuno::bench::run_launcher(std::min(argc, 2), argv, hooks);
    return started && !driver->failed() ? 0 : (status ? status : 1);
}

// The floor, started and drawn; it ends when its input closes.
struct Floor {
    pid_t pid = 0;
    int input = -1;

    static std::optional<Floor> start(const std::string& policy) {
        int in[2], out[2];
        if (pipe(in) != 0) return std::nullopt;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return std::nullopt;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        std::string program = VARUNO_MEMORY_FLOOR, word = policy;
        std::vector<char*> argv{program.data()};
        if (!word.empty()) argv.push_back(word.data());
        argv.push_back(nullptr);
        Floor floor;
        const int rc =
            posix_spawn(&floor.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        floor.input = in[1];
        if (rc != 0) {
            close(out[0]);
            close(floor.input);
            return std::nullopt;
        }
        std::string said;
        char buf[256];
        for (ssize_t n; said.find("ready\n") == std::string::npos &&
                        (n = read(out[0], buf, sizeof buf)) > 0;)
            said.append(buf, static_cast<std::size_t>(n));
        close(out[0]);
        if (said.find("ready\n") == std::string::npos) {
            floor.stop();
            return std::nullopt;
        }
        return floor;
    }

    void stop() {
        if (input >= 0) close(input);
        input = -1;
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = 0;
        varuno::bench::reap_orphans();  // its web process
    }
};

// phase -> launcher window rss, pss, web rss, pss, then the floor's four
using Readings = std::map<std::string, std::vector<long>>;

std::optional<Readings> read_round(const std::string& policy) {
    auto floor = Floor::start(policy);
    if (!floor) return std::nullopt;
    setenv(kFloorVariable, std::to_string(floor->pid).c_str(), 1);
    std::vector<std::string> args{kLauncherMode};
    if (!policy.empty()) args.push_back(policy);
    auto run = varuno::bench::run_self(args);
    unsetenv(kFloorVariable);
    floor->stop();
    if (!run) return std::nullopt;
    Readings readings;
    std::istringstream lines(run->output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(kPhaseMark)) continue;
        std::istringstream words(line.substr(std::strlen(kPhaseMark)));
        std::string phase;
        std::vector<long> values(8);
        words >> phase;
        for (long& value : values) words >> value;
        readings[phase] = values;
    }
    if (readings.size() != 3) return std::nullopt;
    return readings;
}

double mib(double kb) {
    return kb / 1024.0;
}

int compare_drawn(int rounds, const std::string& policy) {
    const std::vector<std::string> phases = {"load", "views", "home"};
    const std::vector<std::string> columns = {"window RSS", "window PSS", "web RSS", "web PSS"};
    // phase -> column -> values per round; the differences are launcher minus floor.
    std::map<std::string, std::map<std::string, std::vector<double>>> launcher, floor, excess;
    for (int round = 0; round < rounds; ++round) {
        auto read = read_round(policy);
        if (!read) {
            std::fprintf(stderr, "round %d: a program ended without its readings\n", round + 1);
            return 1;
        }
        for (const std::string& phase : phases) {
            const std::vector<long>& both = (*read)[phase];
            const std::vector<long> lv(both.begin(), both.begin() + 4);
            const std::vector<long> mv(both.begin() + 4, both.end());
            for (std::size_t c = 0; c < columns.size(); ++c) {
                launcher[phase][columns[c]].push_back(mib(lv[c]));
                floor[phase][columns[c]].push_back(mib(mv[c]));
                excess[phase][columns[c]].push_back(mib(lv[c] - mv[c]));
            }
            for (auto [name, first] : {std::pair{"RSS", 0}, std::pair{"PSS", 1}}) {
                double lt = mib(lv[first] + lv[first + 2]), mt = mib(mv[first] + mv[first + 2]);
                std::string key = std::string("both ") + name;
                launcher[phase][key].push_back(lt);
                floor[phase][key].push_back(mt);
                excess[phase][key].push_back(lt - mt);
            }
        }
        std::printf("round %d: after the views, both RSS launcher %.1f MiB, floor %.1f MiB\n",
                    round + 1, launcher["views"]["both RSS"].back(),
                    floor["views"]["both RSS"].back());
        std::fflush(stdout);
    }
    std::printf("\nmedians of %d rounds, MiB%s%s (no goal: the floor is the engine's own code and "
                "fonts)\n",
                rounds, policy.empty() ? "" : ", policy ", policy.c_str());
    std::printf("%-6s %-11s %10s %10s %12s\n", "phase", "measure", "launcher", "floor",
                "excess");
    std::vector<std::string> shown = columns;
    shown.insert(shown.end(), {"both RSS", "both PSS"});
    for (const std::string& phase : phases) {
        for (const std::string& column : shown) {
            std::printf("%-6s %-11s %10.1f %10.1f %+12.1f\n", phase.c_str(), column.c_str(),
                        median(launcher[phase][column]), median(floor[phase][column]),
                        median(excess[phase][column]));
        }
    }
    std::printf("excess is the median of the per-round differences (launcher - floor)\n");
    return 0;
}

int compare(int rounds, const std::string& policy) {
    const std::vector<std::string> policies =
        policy.empty() ? std::vector<std::string>{"never", "on-demand"}
                       : std::vector<std::string>{policy};
    for (const std::string& each : policies)
        if (int status = compare_drawn(rounds, each)) return status;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return varuno::bench::bench_main(argc, argv, {launcher_once, nullptr, compare, kDefaultRounds});
}
