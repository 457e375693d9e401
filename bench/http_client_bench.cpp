// Making an HTTP client: the launcher makes two as it starts and more for single operations
// (a skin, a sign-in, an update check), each with the system's authorities in its store.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/http.hpp"

static void BM_CreateClient(benchmark::State& state) {
    for (auto _ : state) {
        auto client = varuno::platform::HttpClient::create(varuno::platform::RedirectRule{});
        if (!client) std::abort();
        benchmark::DoNotOptimize(client);
    }
}
BENCHMARK(BM_CreateClient)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
