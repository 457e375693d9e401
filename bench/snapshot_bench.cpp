// The snapshot the page polls every 2 seconds, as the page gets it: the `snapshot` command read
// from the page's message, run through the dispatcher and answered as JSON text. With many
// isolated instances (the kind a new instance is; goal: 500 within 2.5 ms polled) and with many
// in shared environments (each shares the folder of one isolated instance), called back to back,
// polled every 2 seconds as the page does (the caches of the machine cool between calls), and
// the first call after a start (the start of a new Core on the kept data folder and the call
// together, beside the same on a fresh folder; goal: 5,000 instances under 1 s of back-end work.
// The goal for 500, a first answer within 1.3 x the fresh folder's, is the window's, start of
// the toolkit and page included: startup_shell_bench times it), beside each other. With it
// the database connections a call opens, and the game directories resolved from the one
// instance list against one lookup per instance (which reads the table again for every shared
// step, so its cost grows with the square of the instances). Every isolated instance holds the
// mods a user's has: 20 JARs from the catalog in its mods folder, with their install journal (the
// JARs are small: no road of the snapshot reads a mod's bytes).

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "scratch.hpp"

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/snapshot.hpp"
#include "base/record.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/installed.hpp"
#include "mods/mods_folder.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/sqlite.hpp"
#include "storage/store.hpp"

namespace {

namespace vs = varuno::instances;

using varuno::bench::Scratch;

std::string bench_id(int n) { return fmt::format("00000000-0000-4000-8000-{:012}", n); }

// The mods a user's instance holds.
constexpr int kModsPerInstance = 20;

// `instance`'s game folder with its mods folder of kModsPerInstance catalog JARs and their journal.
void make_game_folder(const varuno::app::Core& core, const vs::Instance& instance) {
    const auto mods = varuno::mods::resolve_mods_folder(core.storage, instance).value();
    std::filesystem::create_directories(mods);
    std::vector<varuno::mods::Installed> journal;
    for (int m = 0; m < kModsPerInstance; ++m) {
        const std::string name = fmt::format("mod-{:02d}-1.{}.0.jar", m, m % 5);
        const std::string bytes = fmt::format("PK{}:{}", instance.id, name);
        if (!varuno::platform::write_whole_file(mods / name, bytes)) std::abort();
        varuno::mods::Installed entry = varuno::mods::manual_install(name, bytes.size());
        entry.project_id = fmt::format("PROJ{:04d}", m);
        entry.version_id = fmt::format("REL{:04d}", m);
        entry.title = fmt::format("Mod {}", m);
        entry.version = fmt::format("1.{}.0", m % 5);
        entry.sha1 = varuno::platform::digest_hex(varuno::platform::HashKind::sha1, bytes);
        journal.push_back(std::move(entry));
    }
    if (!varuno::platform::write_whole_file(mods / varuno::mods::kJournalFileName,
                                            varuno::mods::write_mods_journal(journal)))
        std::abort();
}

// `count` isolated instances, each with its game folder made and its mods in it, as an installed
// one has.
std::shared_ptr<varuno::app::Core> core_with_isolated(const Scratch& scratch, int count) {
    auto core = varuno::app::Core::create(scratch.root / "root").value();
    for (int n = 0; n < count; ++n) {
        vs::Instance instance;
        instance.id = bench_id(n);
        instance.name = fmt::format("Instance {}", n);
        instance.version = "1.21.1";
        instance.loader = "fabric";
        if (!vs::upsert_instance(core->storage, instance)) std::abort();
        make_game_folder(*core, instance);
    }
    return core;
}

// One isolated instance and `shared` instances sharing its folder.
std::shared_ptr<varuno::app::Core> core_with_shared(const Scratch& scratch, int shared) {
    auto core = varuno::app::Core::create(scratch.root / "root").value();
    vs::Instance source;
    source.id = bench_id(0);
    source.version = "1.21.1";
    source.loader = "fabric";
    if (!vs::upsert_instance(core->storage, source)) std::abort();
    make_game_folder(*core, source);
    for (int n = 1; n <= shared; ++n) {
        vs::Instance instance = source;
        instance.id = bench_id(n);
        instance.environment.mode = "shared";
        instance.environment.source_instance_id = source.id;
        instance.environment.acknowledged = true;
        if (!vs::upsert_instance(core->storage, instance)) std::abort();
    }
    return core;
}

// The page's side of the bridge: the message as the page sends it, the dispatcher, the answer.
class Page {
  public:
    explicit Page(std::shared_ptr<varuno::app::Core> core) {
        varuno::app::register_commands(dispatcher_);
        start(std::move(core));
    }
    ~Page() { dispatcher_.set_core(nullptr); }

    // A new start on the same data folder: the old Core ends before the new one opens it.
    void restart(const std::filesystem::path& root) {
        dispatcher_.set_core(nullptr);
        core_.reset();
        start(varuno::app::Core::create(root).value());
    }

    // One poll; the answer's length, so nothing of it is left unread.
    std::size_t poll() {
        auto message = varuno::record::read<nlohmann::json>(kMessage);
        if (!message) std::abort();
        std::size_t answered = 0;
        const bool known = dispatcher_.dispatch((*message)["cmd"], std::move((*message)["args"]),
                                                nullptr, [&](varuno::app::Reply reply) {
                                                    if (!reply.ok) std::abort();
                                                    answered = reply.json.size();
                                                });
        if (!known || answered == 0) std::abort();
        return answered;
    }

    varuno::app::Core& core() { return *core_; }

  private:
    static constexpr const char* kMessage = R"({"kind":"invoke","cmd":"snapshot","args":{}})";

    void start(std::shared_ptr<varuno::app::Core> core) {
        core_ = std::move(core);
        dispatcher_.set_core(core_);
    }

    varuno::app::Dispatcher dispatcher_;
    std::shared_ptr<varuno::app::Core> core_;
};

// The connections one poll opens on this thread; with `first`, none is open before it.
std::uint64_t snapshot_opens(Page& page, bool first = false) {
    if (first) varuno::storage::close_database_connections(page.core().storage);
    const auto before = varuno::platform::connections_opened_on_this_thread();
    page.poll();
    return varuno::platform::connections_opened_on_this_thread() - before;
}

std::size_t one_lookup_each(const vs::StoragePaths& paths) {
    std::size_t resolved = 0;
    const auto instances = vs::list_instances(paths).value();
    for (const auto& instance : instances)
        if (vs::instance_game_dir(paths, instance.id)) ++resolved;
    return resolved;
}

}  // namespace

#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

constexpr auto kPagePoll = std::chrono::seconds(2);
constexpr int kPolls = 10;
constexpr int kStarts = 5;

std::shared_ptr<varuno::app::Core> core_of(const Scratch& scratch, bool shared, int count) {
    return shared ? core_with_shared(scratch, count) : core_with_isolated(scratch, count);
}

template <class F>
double seconds_of(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// range(0): 0 isolated, 1 shared; range(1): the instances.
void BM_SnapshotBackToBack(benchmark::State& state) {
    Scratch scratch;
    Page page(core_of(scratch, state.range(0) == 1, static_cast<int>(state.range(1))));
    state.counters["first_opens"] = static_cast<double>(snapshot_opens(page, true));
    const auto before = varuno::platform::connections_opened_on_this_thread();
    for (auto _ : state) benchmark::DoNotOptimize(page.poll());
    state.counters["opens_per_call"] =
        static_cast<double>(varuno::platform::connections_opened_on_this_thread() - before) /
        static_cast<double>(state.iterations());
}

void BM_SnapshotPolledEvery2s(benchmark::State& state) {
    Scratch scratch;
    Page page(core_of(scratch, state.range(0) == 1, static_cast<int>(state.range(1))));
    page.poll();
    for (auto _ : state) {
        std::this_thread::sleep_for(kPagePoll);
        state.SetIterationTime(seconds_of([&] { benchmark::DoNotOptimize(page.poll()); }));
    }
}

// The Core's start on the kept data folder and the first call together, as the page meets
// them, beside the same on a fresh data folder (a new one each round) in the same run: the
// counters give the start and the call apart, the fresh folder's time and the ratio to it.
void BM_SnapshotFirstAfterStart(benchmark::State& state) {
    Scratch scratch;
    Page page(core_of(scratch, state.range(0) == 1, static_cast<int>(state.range(1))));
    double start = 0, call = 0, fresh = 0;
    int round = 0;
    for (auto _ : state) {
        const auto fresh_root = scratch.root / fmt::format("fresh-{}", round++);
        fresh += seconds_of([&] {
            page.restart(fresh_root);
            benchmark::DoNotOptimize(page.poll());
        });
        const double started = seconds_of([&] { page.restart(scratch.root / "root"); });
        const double called = seconds_of([&] { benchmark::DoNotOptimize(page.poll()); });
        start += started;
        call += called;
        state.SetIterationTime(started + called);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["start_ms"] = start * 1000 / rounds;
    state.counters["call_ms"] = call * 1000 / rounds;
    state.counters["fresh_ms"] = fresh * 1000 / rounds;
    state.counters["vs_fresh"] = (start + call) / fresh;
}

}  // namespace

BENCHMARK(BM_SnapshotBackToBack)
    ->ArgNames({"shared", "instances"})
    ->ArgsProduct({{0, 1}, {50, 500}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotPolledEvery2s)
    ->ArgNames({"shared", "instances"})
    ->ArgsProduct({{0, 1}, {500}})
    ->UseManualTime()
    ->Iterations(kPolls)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotFirstAfterStart)
    ->ArgNames({"shared", "instances"})
    ->ArgsProduct({{0, 1}, {500, 5000}})
    ->UseManualTime()
    ->Iterations(kStarts)
    ->Unit(benchmark::kMillisecond);

static void BM_GameDirectoriesFromTheList(benchmark::State& state) {
    Scratch scratch;
    auto core = core_with_shared(scratch, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto instances = vs::list_instances(core->storage).value();
        benchmark::DoNotOptimize(varuno::app::game_directories(core->storage, instances));
    }
}
BENCHMARK(BM_GameDirectoriesFromTheList)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

static void BM_GameDirectoriesOneLookupEach(benchmark::State& state) {
    Scratch scratch;
    auto core = core_with_shared(scratch, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(one_lookup_each(core->storage));
}
BENCHMARK(BM_GameDirectoriesOneLookupEach)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

#else
#include <chrono>
#include <cstdio>

int main() {
    for (int shared : {50, 500}) {
        Scratch scratch;
        Page page(core_with_shared(scratch, shared));
        const auto first_opens = snapshot_opens(page, true);
        const auto start = std::chrono::steady_clock::now();
        const auto opens = snapshot_opens(page);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        const auto before = std::chrono::steady_clock::now();
        one_lookup_each(page.core().storage);
        const std::chrono::duration<double, std::milli> each = std::chrono::steady_clock::now() - before;
        std::printf(
            "%d shared instances: snapshot %.1f ms (database opens: %llu first, %llu "
            "after); one lookup per instance %.1f ms\n",
            shared, took.count(), static_cast<unsigned long long>(first_opens),
            static_cast<unsigned long long>(opens), each.count());
    }
}
#endif
