// The log diagnosis over a long session: a game log of INFO lines with Mixin warnings and one
// early cause, searched whole at the read bound, beside the tail the log view shows. The pure
// diagnosis of texts already read and masked, and the whole road of the command: the run's
// files read, masked and diagnosed, for an instance and for a running server with its console.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "diagnostics/instance_log.hpp"
#include "diagnostics/log_diagnosis.hpp"
#include "instances/instance_store.hpp"
#include "platform/random.hpp"
#include "scratch.hpp"
#include "servers/server_store.hpp"
#include "storage/store.hpp"

using namespace varuno;
namespace fs = std::filesystem;

namespace {

std::string session(std::size_t bytes) {
    std::string text =
        "[game-abc-j1.log]\n[12:00:01] [main/INFO]: Loading Minecraft 1.21.1 with Fabric Loader "
        "0.16.9\n"
        "[12:00:02] [main/ERROR]: Mixin apply for mod examplemod failed from mod examplemod: "
        "InvalidInjectionException Critical injection failure\n";
    for (std::size_t n = 0; text.size() < bytes; ++n) {
        text += n % 50 == 0
                    ? "[12:00:03] [main/WARN]: Error loading class: dev/emi/emi/api/EmiPlugin "
                      "(java.lang.ClassNotFoundException: dev/emi/emi/api/EmiPlugin)\n"
                    : "[12:00:04] [Render thread/INFO]: Reloading ResourceManager: vanilla, "
                      "fabric, sodium\n";
    }
    return text;
}

void BM_DiagnoseWholeSession(benchmark::State& state) {
    const std::string searched = session(static_cast<std::size_t>(state.range(0)));
    const std::string shown = searched.substr(searched.size() - diagnostics::kLogTailBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(diagnostics::diagnose_masked_log(shown, searched));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DiagnoseWholeSession)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(diagnostics::kDiagnosisReadBytes)
    ->Unit(benchmark::kMillisecond);

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// A data root with one instance whose latest run wrote the session, and one server whose
// console holds the last 300 lines of the same session, which its log file holds whole.
struct Root {
    bench::Scratch scratch;
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    std::string instance = platform::new_uuid_v4();
    std::string server = platform::new_uuid_v4();

    explicit Root(std::size_t bytes) {
        core = app::Core::create(scratch.root).value();
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        instances::Instance record;
        record.id = instance;
        record.name = "진단";
        record.version = "1.21.1";
        record.memory_mb = 2048;
        record.updated_at = "2026-12-01T00:00:00+00:00";
        if (!instances::upsert_instance(core->storage, record)) std::abort();
        const std::string text = session(bytes);
        write(scratch.root / "logs" / ("game-" + instance + "-run.log"), text);

        storage::LocalServer row;
        row.id = server;
        row.software = "vanilla";
        row.extra = {{"name", "서버"},         {"version", "1.21.1"},
                     {"bind_ip", "127.0.0.1"}, {"port", 25565},
                     {"memory_mb", 2048},      {"max_players", 10},
                     {"offline_mode", false},  {"eula_accepted_at", "2026-01-01T00:00:00+00:00"}};
        if (!storage::upsert_server(core->storage, row)) std::abort();
        write(scratch.root / "servers" / server / "launcher-server.log",
              "[Varuno server session 1]\n" + text);
        std::vector<std::string> lines;
        for (std::size_t end = text.size() - 1; lines.size() < 300;) {
            const std::size_t start = text.rfind('\n', end - 1) + 1;
            lines.insert(lines.begin(), text.substr(start, end - start));
            end = start - 1;
        }
        for (auto& line : lines) core->servers.push_console_line(server, std::move(line));
    }
    ~Root() { dispatcher.set_core(nullptr); }

    void diagnose(const char* command, const std::string& id) {
        // Shared with the answer, which a task command gives from a runtime thread.
        auto answer = std::make_shared<std::promise<app::Reply>>();
        auto future = answer->get_future();
        if (!dispatcher.dispatch(command, {{"id", id}}, nullptr,
                                 [answer](app::Reply r) { answer->set_value(std::move(r)); }))
            std::abort();
        const app::Reply reply = future.get();
        if (!reply.ok) std::abort();
        benchmark::DoNotOptimize(reply.json);
    }
};

void BM_DiagnoseCommand(benchmark::State& state, bool server) {
    Root root(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        root.diagnose(server ? "diagnose_server" : "diagnose_instance",
                      server ? root.server : root.instance);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_CAPTURE(BM_DiagnoseCommand, instance, false)
    ->Arg(1 << 20)
    ->Arg(diagnostics::kDiagnosisReadBytes)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DiagnoseCommand, server, true)
    ->Arg(1 << 20)
    ->Arg(diagnostics::kDiagnosisReadBytes)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
