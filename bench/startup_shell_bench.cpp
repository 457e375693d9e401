// Time from process start to the first command the page gets answered, in the real window,
// against a minimal GTK + WebKit program that serves one page from a custom scheme and
// answers one script message: what the launcher adds on top of the toolkit itself.
//
// Run under a display, for example `xvfb-run -a build/bench/startup_shell_bench [rounds] [policy]`.
// Each round starts both programs once, in alternating order; the time of one start runs from
// just before the process is spawned to the answer, both read on the monotonic clock. `policy`
// (always, never or on-demand) overrides the launcher's hardware-acceleration policy.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "shell/run.hpp"
#include "shell_bench.hpp"

using varuno::bench::kBaselineMode;
using varuno::bench::kLauncherMode;
using varuno::bench::median;
using varuno::bench::monotonic_ms;

namespace {

constexpr int kDefaultRounds = 25;
constexpr const char* kAnsweredMark = "answered ";

void report_answer(const std::string& command) {
    std::printf("%s%.3f %s\n", kAnsweredMark, monotonic_ms(), command.c_str());
    std::fflush(stdout);
}

// The launcher itself, on a fresh data folder, ended after its first answer.
int launcher_once(int argc, char** argv) {
    varuno::shell::RunHooks hooks;
    if (argc > 2)
        hooks.on_view = [policy = std::string(argv[2])](WebKitWebView* view) {
            varuno::bench::apply_policy(view, policy);
        };
    bool reported = false;
    hooks.on_reply = [&](const std::string& command) {
        if (reported) return;
        reported = true;
        report_answer(command);
        gtk_main_quit();
    };
    int status = varuno::bench::run_launcher(std::min(argc, 2), argv, hooks);
    return reported ? 0 : (status ? status : 1);
}

// The least program of the same kind, ended after its one answer.
int baseline_once() {
    return varuno::bench::run_minimal_program([] {
        report_answer("ping");
        gtk_main_quit();
    });
}

// Starts this program in `mode` and returns the milliseconds to its answer.
std::optional<double> time_one_start(const char* mode, const std::string& policy) {
    std::vector<std::string> args{mode};
    if (!policy.empty()) args.push_back(policy);
    auto run = varuno::bench::run_self(args);
    if (!run) return std::nullopt;
    auto at = run->output.find(kAnsweredMark);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(run->output.c_str() + at + std::strlen(kAnsweredMark), nullptr) -
           run->spawned_at_ms;
}

int compare(int rounds, const std::string& policy) {
    std::vector<double> launcher, baseline, ratios;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which program goes first, so neither always meets warm caches.
        bool launcher_first = round % 2 == 0;
        std::optional<double> a = time_one_start(launcher_first ? kLauncherMode : kBaselineMode,
                                                 launcher_first ? policy : "");
        std::optional<double> b = time_one_start(launcher_first ? kBaselineMode : kLauncherMode,
                                                 launcher_first ? "" : policy);
        std::optional<double> l = launcher_first ? a : b, m = launcher_first ? b : a;
        if (!l || !m) {
            std::fprintf(stderr, "round %d: a program ended without an answer\n", round + 1);
            return 1;
        }
        launcher.push_back(*l);
        baseline.push_back(*m);
        ratios.push_back(*l / *m);
        std::printf("round %2d: launcher %7.1f ms, baseline %7.1f ms, ratio %.3f\n", round + 1, *l,
                    *m, *l / *m);
    }
    std::printf("median of %d rounds: launcher %.1f ms, baseline %.1f ms\n", rounds,
                median(launcher), median(baseline));
    std::printf("median of the per-round ratios (launcher / baseline): %.3f\n", median(ratios));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return varuno::bench::bench_main(argc, argv,
                                     {launcher_once, baseline_once, compare, kDefaultRounds});
}
