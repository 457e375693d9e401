// Time from process start to the first command the page gets answered, in the real window,
// against a minimal GTK + WebKit program that serves one page from a custom scheme and
// answers one script message: what the launcher adds on top of the toolkit itself. Beside it,
// the time until the launcher has drawn its first view, 홈, with the library read, from a fresh
// data folder (a first start: a fresh home folder too, with empty cache and configuration
// folders, so fontconfig's and WebKit's caches start cold) and from a kept one (every later
// start: made by one start before the rounds and kept across them, in the user's own home), and
// from a kept one holding 500 instances, each with its game folder (goal: its first answer within
// 1.3 x the fresh folder's, in the same round).
//
// Run under a display, for example `xvfb-run -a build/bench/startup_shell_bench [rounds] [policy]`.
// Each round starts the baseline and the launcher on both folders once, the order turning each
// round; the time of one start runs from just before the process is spawned to the answer, both
// read on the monotonic clock. `policy`
// (always, never or on-demand) overrides the launcher's hardware-acceleration policy.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/startup.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "scratch.hpp"
#include "shell/run.hpp"
#include "storage/data_root.hpp"
#include "storage/database.hpp"
#include "shell_bench.hpp"

using varuno::bench::kBaselineMode;
using varuno::bench::kLauncherMode;
using varuno::bench::median;
using varuno::bench::monotonic_ms;

namespace {

constexpr int kDefaultRounds = 25;
constexpr int kManyInstances = 500;
constexpr const char* kAnsweredMark = "answered ";
constexpr const char* kDrawnMark = "drawn ";
// Resolves once 홈 is in the page with the library read, and a frame has been painted since.
constexpr const char* kHomeDrawn =
    "await new Promise((done) => {"
    "  const look = () => document.querySelector('#content[data-loading=\"false\"] "
    ".view[data-view=\"홈\"] > :not(.view-loading)')"
    "    ? requestAnimationFrame(() => requestAnimationFrame(done)) : requestAnimationFrame(look);"
    "  look();"
    "}); return true;";

void report(const char* mark, const std::string& what) {
    std::printf("%s%.3f %s\n", mark, monotonic_ms(), what.c_str());
    std::fflush(stdout);
}

// The launcher itself, on a fresh data folder, ended once its first view is drawn.
int launcher_once(int argc, char** argv) {
    varuno::shell::RunHooks hooks;
    WebKitWebView* page = nullptr;
    hooks.on_view = [&](WebKitWebView* view) {
        page = view;
        if (argc > 2) varuno::bench::apply_policy(view, argv[2]);
    };
    bool answered = false, drawn = false;
    hooks.on_reply = [&](const std::string& command) {
        if (answered) return;
        answered = true;
        report(kAnsweredMark, command);
        webkit_web_view_call_async_javascript_function(
            page, kHomeDrawn, -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer flag) {
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), result, nullptr);
                if (value) {
                    *static_cast<bool*>(flag) = true;
                    report(kDrawnMark, "home");
                    g_object_unref(value);
                }
                gtk_main_quit();
            },
            &drawn);
    };
    int status = varuno::bench::run_launcher(std::min(argc, 2), argv, hooks);
    return drawn ? 0 : (status ? status : 1);
}

// The least program of the same kind, ended after its one answer.
int baseline_once(const std::string&) {
    return varuno::bench::run_minimal_program([] {
        report(kAnsweredMark, "ping");
        gtk_main_quit();
    });
}

struct Start {
    double answered_ms = 0;          // to the first answered command
    std::optional<double> drawn_ms;  // to the first view drawn (the launcher only)
};

std::optional<double> time_of(const varuno::bench::SelfRun& run, const char* mark) {
    auto at = run.output.find(mark);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(run.output.c_str() + at + std::strlen(mark), nullptr) - run.spawned_at_ms;
}

// Starts this program in `mode` and reads how long it took to its marks.
std::optional<Start> time_one_start(const char* mode, const std::string& policy) {
    std::vector<std::string> args{mode};
    if (!policy.empty()) args.push_back(policy);
    auto run = varuno::bench::run_self(args);
    if (!run) return std::nullopt;
    auto answered = time_of(*run, kAnsweredMark);
    if (!answered) return std::nullopt;
    return Start{*answered, time_of(*run, kDrawnMark)};
}

// A first start: the launcher in a home folder of its own with empty cache and configuration
// folders, removed afterwards.
std::optional<Start> time_fresh_start(const std::filesystem::path& scratch, int round,
                                      const std::string& policy) {
    const auto home = scratch / ("fresh-" + std::to_string(round));
    const std::vector<std::pair<const char*, std::filesystem::path>> folders = {
        {"HOME", home}, {"XDG_CACHE_HOME", home / ".cache"}, {"XDG_CONFIG_HOME", home / ".config"}};
    std::vector<std::pair<const char*, std::optional<std::string>>> before;
    for (const auto& [name, folder] : folders) {
        const char* was = std::getenv(name);
        before.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        std::filesystem::create_directories(folder);
        setenv(name, folder.c_str(), 1);
    }
    auto start = time_one_start(kLauncherMode, policy);
    for (const auto& [name, was] : before) {
        if (was)
            setenv(name, was->c_str(), 1);
        else
            unsetenv(name);
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return start;
}

// The launcher on the kept data folder.
std::optional<Start> time_kept_start(const std::filesystem::path& kept, const std::string& policy) {
    setenv(varuno::bench::kKeptDataVariable, kept.c_str(), 1);
    auto start = time_one_start(kLauncherMode, policy);
    unsetenv(varuno::bench::kKeptDataVariable);
    return start;
}

// Adds `count` isolated instances, each with its game folder as an installed one has, to the
// data folder a start has made under `kept`.
bool add_instances(const std::filesystem::path& kept, int count) {
    auto root = varuno::storage::resolve_data_root(kept / varuno::app::kApplicationId);
    if (!root) return false;
    auto paths = varuno::storage::init_storage(*root);
    if (!paths) return false;
    for (int n = 0; n < count; ++n) {
        varuno::instances::Instance instance;
        instance.id = fmt::format("00000000-0000-4000-8000-{:012}", n);
        instance.name = fmt::format("Instance {}", n);
        instance.version = "1.21.1";
        if (!varuno::instances::upsert_instance(*paths, instance)) return false;
        std::error_code ec;
        std::filesystem::create_directories(
            varuno::instances::instance_minecraft_dir(*paths, instance.id).value(), ec);
        if (ec) return false;
    }
    return true;
}

int compare(int rounds, const std::string& policy) {
    // Removed on every way out, a failed round's too.
    const varuno::bench::Scratch scratch;
    const auto kept = scratch.root / "data";
    const auto many = scratch.root / "data-many";
    if (!time_kept_start(kept, policy) || !time_kept_start(many, policy) ||
        !add_instances(many, kManyInstances)) {
        std::fprintf(stderr, "the starts that make the kept data folders failed\n");
        return 1;
    }
    std::vector<double> launcher, baseline, ratios, kept_ratios, drawn, drawn_ratios,
        kept_drawn_ratios, many_ratios, many_fresh_ratios, many_drawn_ratios;
    for (int round = 0; round < rounds; ++round) {
        // Turn which start goes first, so none always meets warm caches.
        std::optional<Start> l, m, k, h;
        for (int turn = 0; turn < 4; ++turn) {
            switch ((round + turn) % 4) {
                case 0: l = time_fresh_start(scratch.root, round, policy); break;
                case 1: m = time_one_start(kBaselineMode, ""); break;
                case 2: k = time_kept_start(kept, policy); break;
                default: h = time_kept_start(many, policy); break;
            }
        }
        if (!l || !m || !k || !h || !l->drawn_ms || !k->drawn_ms || !h->drawn_ms) {
            std::fprintf(stderr, "round %d: a program ended without an answer\n", round + 1);
            return 1;
        }
        many_ratios.push_back(h->answered_ms / m->answered_ms);
        many_fresh_ratios.push_back(h->answered_ms / l->answered_ms);
        many_drawn_ratios.push_back(*h->drawn_ms / m->answered_ms);
        kept_drawn_ratios.push_back(*k->drawn_ms / m->answered_ms);
        launcher.push_back(l->answered_ms);
        baseline.push_back(m->answered_ms);
        ratios.push_back(l->answered_ms / m->answered_ms);
        kept_ratios.push_back(k->answered_ms / m->answered_ms);
        drawn.push_back(*l->drawn_ms);
        drawn_ratios.push_back(*l->drawn_ms / m->answered_ms);
        std::printf(
            "round %2d: launcher fresh %7.1f ms (홈 drawn %7.1f ms), kept folder %7.1f ms (홈 "
            "drawn %7.1f ms), baseline %7.1f ms, ratios %.3f fresh, %.3f kept\n",
            round + 1, l->answered_ms, *l->drawn_ms, k->answered_ms, *k->drawn_ms,
            m->answered_ms, ratios.back(), kept_ratios.back());
        std::printf(
            "          kept folder of %d instances %7.1f ms (홈 drawn %7.1f ms), %.3f x the "
            "fresh folder's answer\n",
            kManyInstances, h->answered_ms, *h->drawn_ms, many_fresh_ratios.back());
    }
    std::printf("median of %d rounds: launcher %.1f ms (fresh), baseline %.1f ms\n", rounds,
                median(launcher), median(baseline));
    std::printf(
        "median of the per-round ratios of the first answer (launcher / baseline): %.3f fresh "
        "home and data folder, %.3f kept data folder\n",
        median(ratios), median(kept_ratios));
    const auto [least, most] = std::minmax_element(drawn_ratios.begin(), drawn_ratios.end());
    const auto [kept_least, kept_most] =
        std::minmax_element(kept_drawn_ratios.begin(), kept_drawn_ratios.end());
    std::printf(
        "start -> 홈 drawn, fresh data folder: median %.1f ms, %.3f x the baseline's answer "
        "(least %.3f, most %.3f)\n",
        median(drawn), median(drawn_ratios), *least, *most);
    std::printf(
        "start -> 홈 drawn, kept data folder: %.3f x the baseline's answer (least %.3f, most "
        "%.3f; goal <= 1.3)\n",
        median(kept_drawn_ratios), *kept_least, *kept_most);
    const auto [many_least, many_most] =
        std::minmax_element(many_fresh_ratios.begin(), many_fresh_ratios.end());
    std::printf(
        "kept data folder of %d instances: first answer %.3f x the baseline's, %.3f x the fresh "
        "folder's in the same round (least %.3f, most %.3f; goal <= 1.3); 홈 drawn %.3f x the "
        "baseline's answer\n",
        kManyInstances, median(many_ratios), median(many_fresh_ratios), *many_least, *many_most,
        median(many_drawn_ratios));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return varuno::bench::bench_main(argc, argv,
                                     {launcher_once, baseline_once, compare, kDefaultRounds});
}
