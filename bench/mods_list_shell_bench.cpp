// The installed-mods list of an instance with many mods, in the real window over a real Core
// against the fake catalog: the time from opening the mods manager to the list's count, from
// choosing the installed tab to its first rows drawn, each keystroke of a search to the filtered
// list drawn, and the steps of scrolling the list from top to end. Frame gaps are read in the
// page from requestAnimationFrame; a gap above about 50 ms is a stall the user sees.
//
// Run under a display, for example `xvfb-run -a build/bench/mods_list_shell_bench [mods] [rounds]`
// (300 mods and 3 rounds by default). Each round opens the manager afresh.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/events.hpp"
#include "fakes/fake_catalog.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/mod_shelf.hpp"
#include "instances/instance_store.hpp"
#include "mods/mods_folder.hpp"
#include "scratch.hpp"
#include "shell/shell.hpp"
#include "support/page_function.hpp"

using nlohmann::json;
using namespace varuno;

namespace {

constexpr const char* kInstanceId = "00000000-0000-4000-8000-0000000000b7";
constexpr const char* kInstanceName = "긴 목록";

// Runs an async function body in the page and answers its result as JSON text; `args`, when
// given, reaches the page as the text `input`.
std::string run_in_page(WebKitWebView* view, const std::string& body, const json& args = {}) {
    GVariant* arguments = nullptr;
    if (!args.is_null()) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&builder, "{sv}", "input", g_variant_new_string(args.dump().c_str()));
        arguments = g_variant_builder_end(&builder);
    }
    testing::PageAnswer answer = testing::run_page_function(view, body, arguments);
    if (!answer.error.empty()) {
        std::fprintf(stderr, "page: %s\n", answer.error.c_str());
        std::exit(1);
    }
    return answer.json_text;
}

// Helpers the measuring scripts share: waits, a frame drawn after a change, the frame watch.
constexpr const char* kPageTools = R"js(
const args = JSON.parse(input);
const drawn = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
const until = async (test, what) => {
  const end = performance.now() + 60000;
  while (!test()) {
    if (performance.now() > end) throw new Error('timed out: ' + what);
    await new Promise((r) => requestAnimationFrame(r));
  }
};
const named = (selector, name) => Array.from(document.querySelectorAll(selector))
  .find((e) => e.getAttribute('aria-label') === name || e.textContent.trim() === name);
const frames = [];
let watching = true;
const watch = (t) => { frames.push(t); if (watching) requestAnimationFrame(watch); };
requestAnimationFrame(watch);
const longestGap = (from, to) => {
  let most = 0;
  for (let i = 1; i < frames.length; i++)
    if (frames[i] >= from && frames[i - 1] <= to) most = Math.max(most, frames[i] - frames[i - 1]);
  return most;
};
const longTasks = [];
// Read only where the engine reports long tasks at all.
const longTaskWatch = (PerformanceObserver.supportedEntryTypes ?? []).includes('longtask');
if (longTaskWatch)
  new PerformanceObserver((l) => longTasks.push(...l.getEntries().map((e) => e.duration))).observe({ type: 'longtask' });
const typeInto = (el, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
};
// The list is up to date once no part of it waits for a deferred search.
const current = () => document.querySelector('.virtual-folders [aria-busy="true"]') === null;
)js";

// One round: open the manager, show the installed tab, type a search, clear it, scroll to the end.
constexpr const char* kRound = R"js(
try {
  const tabLabel = `설치된 모드 (${args.count})`;
  named('#primary-navigation button', '인스턴스').click();
  await until(() => named('.instance-card button', args.name + ' 설정'), 'instance card');
  named('.instance-card button', args.name + ' 설정').click();
  await until(() => named('.editor-tools button', '모드 관리'), 'editor');
  const open0 = performance.now();
  named('.editor-tools button', '모드 관리').click();
  await until(() => named('.mods-tabs button', tabLabel), 'the count');
  await drawn();
  const counted = performance.now() - open0;
  await new Promise((r) => setTimeout(r, 500));

  const tab0 = performance.now();
  named('.mods-tabs button', tabLabel).click();
  await until(() => document.querySelector('.installed-row'), 'the first row');
  await drawn();
  const shown = performance.now() - tab0;
  await until(() => document.querySelector('.installed-row select'), 'the policy');
  await drawn();
  const settled = performance.now() - tab0;
  await new Promise((r) => setTimeout(r, 1500));
  const openGap = longestGap(tab0, performance.now());

  const search = document.querySelector('.folder-top input[type=search]');
  const keys = [];
  const type0 = performance.now();
  for (let i = 1; i <= args.query.length; i++) {
    const t = performance.now();
    typeInto(search, args.query.slice(0, i));
    await drawn();
    const echo = performance.now() - t;
    await until(current, 'the filtered list');
    await drawn();
    keys.push({ echo, filtered: performance.now() - t });
  }
  await until(() => document.querySelectorAll('.installed-row').length === 1, 'one row');
  const typeGap = longestGap(type0, performance.now());
  const clear0 = performance.now();
  typeInto(search, '');
  await drawn();
  const clearEcho = performance.now() - clear0;
  await until(current, 'the whole list');
  await drawn();
  const cleared = performance.now() - clear0;
  await new Promise((r) => setTimeout(r, 300));

  let box = document.querySelector('.installed-row').parentElement;
  while (box && !(box.scrollHeight > box.clientHeight + 1 && /(auto|scroll)/.test(getComputedStyle(box).overflowY)))
    box = box.parentElement;
  box = box || document.scrollingElement;
  box.scrollTop = 0;
  await drawn();
  const steps = [];
  const scroll0 = performance.now();
  while (box.scrollTop + box.clientHeight < box.scrollHeight - 1 && steps.length < 5000) {
    const t = performance.now();
    box.scrollTop += args.step;
    await drawn();
    steps.push(performance.now() - t);
  }
  const scrollGap = longestGap(scroll0, performance.now());
  const lastShown = Array.from(document.querySelectorAll('.installed-row strong')).some((e) => e.textContent === args.last);

  watching = false;
  named('.management-screen button', '돌아가기')?.click();
  return { counted, shown, settled, openGap, keys, typeGap, clearEcho, cleared, steps, scrollGap,
           scrollHeight: box.scrollHeight, lastShown, longTasks, longTaskWatch,
           rows: document.querySelectorAll('.installed-row').length };
} catch (e) {
  return { failed: String(e) };
}
)js";

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

int run(int count, int rounds) {
    bench::Scratch scratch;
    fakes::FakeHttps https;
    fakes::FakeCatalog catalog{https, fakes::shelf_world(count)};
    app::CoreOptions options;
    options.http = https.client_options();
    auto core = app::Core::create(scratch.root / "data", std::move(options));
    if (!core) {
        std::fprintf(stderr, "core: %s\n", core.error().message.c_str());
        return 1;
    }
    instances::Instance instance;
    instance.id = kInstanceId;
    instance.name = kInstanceName;
    instance.version = "1.20.1";
    instance.loader = "fabric";
    instance.memory_mb = 4096;
    if (!instances::upsert_instance((*core)->storage, instance)) return 1;
    const auto titles = fakes::fill_mod_shelf(
        catalog, mods::resolve_mods_folder((*core)->storage, instance).value(), count);

    shell::ShellContext context = shell::build_shell_context();
    context.web_data_in_memory = true;
    app::Dispatcher dispatcher;
    app::register_commands(dispatcher);
    dispatcher.set_core(*core);
    auto created = shell::Shell::create(context, dispatcher);
    if (!created) {
        std::fprintf(stderr, "window: %s\n", created.error().message.c_str());
        return 1;
    }
    std::unique_ptr<shell::Shell> window = std::move(*created);
    app::start_event_forwarding(dispatcher.core(), window->app_handle());
    window->show();
    window->load_page();
    const std::string tools = kPageTools;
    // Asked again and again: a question put while the page is still loading is lost with it.
    while (run_in_page(window->web_view(),
                       "return document.getElementById('content')?.dataset.loading ?? null;") !=
           "\"false\"") {
        for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
        g_usleep(20'000);
    }

    // A title in the middle of the list, typed as a user would: lower case, one key at a time.
    const int target = count * 137 / 300;
    std::string query = fakes::shelf_title(target);
    for (char& c : query) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const json args = {{"name", kInstanceName},
                       {"count", count},
                       {"query", query},
                       {"step", 240},
                       {"last", titles.back()}};
    std::printf("%d mods, search \"%s\", scroll steps of 240 px\n", count, query.c_str());
    std::vector<double> all_keys, all_steps;
    for (int round = 1; round <= rounds; ++round) {
        const json r = json::parse(run_in_page(window->web_view(), tools + kRound, args));
        if (r.contains("failed")) {
            std::fprintf(stderr, "round %d: %s\n", round, r["failed"].get<std::string>().c_str());
            return 1;
        }
        std::vector<double> echo, filtered, steps = r["steps"].get<std::vector<double>>();
        for (const auto& k : r["keys"]) {
            echo.push_back(k["echo"]);
            filtered.push_back(k["filtered"]);
        }
        all_keys.insert(all_keys.end(), filtered.begin(), filtered.end());
        all_steps.insert(all_steps.end(), steps.begin(), steps.end());
        std::printf("round %d:\n", round);
        std::printf("  open manager -> \"설치된 모드 (%d)\" drawn: %.1f ms\n", count,
                    r["counted"].get<double>());
        std::printf(
            "  installed tab -> first rows drawn: %.1f ms; with the policy read: %.1f ms; "
            "longest frame gap in its first 1.5 s: %.1f ms\n",
            r["shown"].get<double>(), r["settled"].get<double>(), r["openGap"].get<double>());
        std::printf(
            "  %zu keystrokes -> character drawn: median %.1f ms, max %.1f ms; -> filtered list "
            "drawn: median %.1f ms, max %.1f ms; longest frame gap while typing: %.1f ms\n",
            filtered.size(), percentile(echo, 0.5), percentile(echo, 1), percentile(filtered, 0.5),
            percentile(filtered, 1), r["typeGap"].get<double>());
        std::printf("  clearing the search -> drawn: %.1f ms; whole list drawn: %.1f ms\n",
                    r["clearEcho"].get<double>(), r["cleared"].get<double>());
        std::printf(
            "  scrolling %d px in %zu steps -> each step drawn: median %.1f ms, p95 %.1f ms, max "
            "%.1f ms; longest frame gap: %.1f ms; last mod shown: %s; rows in the page: %d\n",
            r["scrollHeight"].get<int>(), steps.size(), percentile(steps, 0.5),
            percentile(steps, 0.95), percentile(steps, 1), r["scrollGap"].get<double>(),
            r["lastShown"].get<bool>() ? "yes" : "no", r["rows"].get<int>());
        if (r["longTaskWatch"].get<bool>())
            std::printf("  long tasks: %zu\n", r["longTasks"].size());
        run_in_page(window->web_view(),
                    tools +
                        "await until(() => !document.querySelector('.mods-manager'), 'closed'); "
                        "await new Promise((r) => setTimeout(r, 500)); return true;",
                    json::object());
    }
    std::printf(
        "all rounds: keystroke -> filtered list drawn p95 %.1f ms, max %.1f ms; scroll "
        "step p95 %.1f ms, max %.1f ms\n",
        percentile(all_keys, 0.95), percentile(all_keys, 1), percentile(all_steps, 0.95),
        percentile(all_steps, 1));
    window.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const int count = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    return run(count > 0 ? count : 300, rounds > 0 ? rounds : 3);
}
