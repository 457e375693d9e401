// Job updates as a downloading task makes them: each one published on the job channel and
// queued for the history writer, which stores the job's newest row (a fresh connection, the
// upsert and the pruning statement) and folds the rows that waited meanwhile. The time ends
// when the last row is stored.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch.hpp"

#include "base/clock.hpp"
#include "downloads/job_manager.hpp"

namespace {

constexpr int kUpdates = 10'000;

using varuno::bench::Scratch;

// Runs the updates and returns how many events the receiver saw (lagging is expected).
std::uint64_t run_updates(varuno::downloads::JobManager& jobs,
                          varuno::base::BroadcastReceiver<varuno::downloads::Job>& rx) {
    auto job = jobs.create_job("bench").value();
    jobs.set_job_running(job.id, "downloads", "파일 받는 중");
    std::uint64_t seen = 0;
    for (int i = 1; i <= kUpdates; ++i) {
        job.control->transferred += 65536;
        jobs.set_job_status(job.id, "running", "파일 받는 중",
                            static_cast<std::uint64_t>(i) * 65536,
                            static_cast<std::uint64_t>(kUpdates) * 65536);
        if (i % 32 == 0)
            for (auto r = rx.try_recv(); r.status != varuno::base::RecvStatus::empty;
                 r = rx.try_recv())
                ++seen;
    }
    jobs.finish_job(job.id, {});
    jobs.flush_history();
    return seen;
}

// A data root as start-up leaves it (schema, WAL), then the job manager on it.
std::shared_ptr<varuno::downloads::JobManager> manager(const Scratch& scratch) {
    auto paths = varuno::storage::init_storage(scratch.root).value();
    return varuno::downloads::JobManager::restore_jobs(paths, varuno::base::real_clock()).value();
}

}  // namespace

#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>

static void BM_JobUpdatesPublishedAndPersisted(benchmark::State& state) {
    Scratch scratch;
    auto jobs = manager(scratch);
    auto rx = jobs->subscribe();
    for (auto _ : state) benchmark::DoNotOptimize(run_updates(*jobs, rx));
    state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_JobUpdatesPublishedAndPersisted)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();

#else
#include <chrono>
#include <cstdio>

int main() {
    Scratch scratch;
    auto jobs = manager(scratch);
    auto rx = jobs->subscribe();
    const auto start = std::chrono::steady_clock::now();
    const auto seen = run_updates(*jobs, rx);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf(
        "%d job updates published and persisted: %.1f ms (%.1f us each, %llu events read)\n",
        kUpdates, took.count(), took.count() * 1000 / kUpdates,
        static_cast<unsigned long long>(seen));
}
#endif
