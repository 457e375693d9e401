// Installing a generated game version from the loopback fake, side by side with the machine's
// tools over the same files, in paired rounds:
//   cold: install_version_files into an empty data root, against `curl --parallel
//         --parallel-max 6` fetching the same files from the same fake into an empty folder,
//         then `xargs -0 -P 8 -n <N/8> sync -d --` over those files. The install puts every
//         file on stable storage before it renames it, so curl followed by the per-file sync is
//         the baseline of the same durability; curl alone is printed beside it;
//   warm: install_version_files again with every file present, against the fastest plain
//         check of the same files: six lists of about equal bytes side by side, by `openssl dgst
//         -sha1` (the library the install hashes with) or by `sha1sum -c --quiet` against their
//         known SHA-1 as the install does, whichever was faster in that round, the lists written
//         before the timing, as a user runs it. Goal for "pure": warm install / check <= 0.8.
// Which side goes first alternates by round; each round gives a ratio (launcher / tool) and the
// median of those ratios is printed. Three sets of files: "small", 4,000 asset objects of about
// 4 KiB and 100 libraries of 256 KiB; "spread", thousands of objects of a realistic spread of sizes
// (median near 20 KB, a few over 10 MB, about 600 MB in all); and "pure", the 4,000 objects of
// about 4 KiB alone, where a warm install is all per-file cost. Every object is unique.
//
//   versions_bench [rounds] [small|spread|pure|all] [warm|cold]
//   default 5 rounds, all sets; "warm" or "cold" times only warm or only cold installs, one
//   after another (for a profiler)

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/core.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/test_pki.hpp"
#include "minecraft/install_version.hpp"
#include "minecraft/version_fixture.hpp"
#include "platform/hashing.hpp"
#include "scratch.hpp"
#include "tool_runs.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using Seconds = std::chrono::duration<double>;
using bench::median;
using bench::run_tool;
using bench::Scratch;
using bench::sync_each;

namespace {

constexpr std::size_t kAssets = 4000;
constexpr std::size_t kLibraries = 100;
// The fixture always carries three objects and three libraries that apply here.
constexpr std::size_t kFixedAssets = 3;
constexpr std::size_t kFixedLibraries = 3;
constexpr int kToolParallel = 6;

constexpr std::size_t kSpreadObjects = 4000;
constexpr double kSpreadMedian = 20000;  // bytes
constexpr double kSpreadSigma = 1.6;     // of the size's logarithm
constexpr std::size_t kSpreadLargest = 4 * 1024 * 1024;  // of the ordinary objects
constexpr std::size_t kLargeObjects = 12;                // 12 to 45 MB each

const std::vector<std::string> kHosts = {"piston-meta.mojang.com", "piston-data.mojang.com",
                                         "libraries.minecraft.net",
                                         "resources.download.minecraft.net"};

// Sizes drawn from a log-normal spread around the median, and a few very large objects, as the
// sounds, music and textures of a recent release are.
std::vector<std::size_t> spread_sizes() {
    std::mt19937_64 random(20240101);
    std::lognormal_distribution<double> size(std::log(kSpreadMedian), kSpreadSigma);
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < kSpreadObjects; ++i)
        sizes.push_back(std::clamp<std::size_t>(static_cast<std::size_t>(size(random)), 16,
                                                kSpreadLargest));
    std::uniform_int_distribution<std::size_t> large(12'000'000, 45'000'000);
    for (std::size_t i = 0; i < kLargeObjects; ++i) sizes.push_back(large(random));
    return sizes;
}

template <class F>
double timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

struct Ratios {
    double durable;  // cold install / (curl + sync -d)
    double plain;    // cold install / curl
    double warm;     // warm install / the fastest plain check
};

struct Bench {
    const testing::VersionFixture& fx;
    fakes::FakeHttps& fake;
    app::Core& core;
    fs::path root;     // the launcher's data root
    fs::path scratch;  // the tools' folder
    instances::Instance instance;
    std::vector<std::string> sha1s{};  // of fx.files, in order; made at the first warm round

    void install() {
        auto job = core.downloads->create_job(instance.id).value();
        auto result = minecraft::install_version_files(
            *core.web_client, core.storage, custom_versions::load_custom_version, instance,
            *core.downloads, job.id, *job.control, false);
        if (!result) {
            std::fprintf(stderr, "install failed: %s\n", result.error().message.c_str());
            std::exit(1);
        }
        core.downloads->finish_job(job.id, {});
    }

    void clear_install() {
        for (const char* folder : {"assets", "libraries", "versions", "instances"})
            fs::remove_all(root / folder);
    }

    // The same download list, from the same fake, through the same routes and authority.
    void curl(const fs::path& out) {
        std::vector<bench::CurlFile> list;
        for (const auto& f : fx.files) list.push_back({f.url, out / f.relative});
        bench::write_curl_config(scratch / "curlrc", list);
        bench::run_curl_config(scratch / "curlrc", kToolParallel, kHosts, fake.port(),
                               fakes::test_pki().ca_file);
    }

    // Every file of the version below `base`.
    std::vector<fs::path> files_below(const fs::path& base) const {
        std::vector<fs::path> out;
        for (const auto& f : fx.files) out.push_back(base / f.relative);
        return out;
    }

    // One paired round: the cold ratios (against durable and plain curl) and the warm ratio.
    Ratios round(int number) {
        const bool ours_first = number % 2 == 0;
        const fs::path out = scratch / "curl-out";
        double cold = 0, fetched = 0, synced = 0, warm = 0, hashed = 0;
        auto cold_side = [&] {
            clear_install();
            ::sync();
            cold = timed([&] { install(); });
        };
        auto curl_side = [&] {
            fs::remove_all(out);
            ::sync();
            fetched = timed([&] { curl(out); });
            synced = timed([&] { sync_each(scratch / "files.list", files_below(out)); });
        };
        if (ours_first) {
            cold_side();
            curl_side();
        } else {
            curl_side();
            cold_side();
        }
        fs::remove_all(out);
        ::sync();
        auto warm_side = [&] { warm = timed([&] { install(); }); };
        // The check lists are written before the timing, as a user runs the command over them.
        if (sha1s.empty())
            for (const auto& f : fx.files)
                sha1s.push_back(platform::digest_hex(platform::HashKind::sha1, f.body));
        std::vector<std::uint64_t> sizes;
        for (const auto& f : fx.files) sizes.push_back(f.body.size());
        const bench::SideBySideCheck check(scratch / "check", files_below(root), sizes, sha1s);
        const char* tool = "";
        auto hash_side = [&] {
            const auto answer = check.fastest();
            hashed = answer.ms / 1000;
            tool = answer.tool;
        };
        if (ours_first) {
            warm_side();
            hash_side();
        } else {
            hash_side();
            warm_side();
        }
        const double durable = fetched + synced;
        std::printf(
            "  round %d: cold %.3f s, curl + sync -d %.3f s (%.2f), curl %.3f s (%.2f); warm "
            "%.3f s, check by %s %.3f s (%.2f)\n",
            number + 1, cold, durable, cold / durable, fetched, cold / fetched, warm, tool, hashed,
            warm / hashed);
        std::fflush(stdout);
        return {cold / durable, cold / fetched, warm / hashed};
    }
};

enum class Only { both, warm, cold };

void bench_set(const char* name, const testing::FixtureShape& shape, int rounds, Only only) {
    Scratch scratch;
    fakes::FakeHttps fake;
    const auto fx = testing::make_version_fixture(shape);
    fx.serve(fake);
    app::CoreOptions options;
    options.http = fake.client_options();
    const fs::path root = scratch.root / "root";
    fs::create_directories(root);
    auto core = app::Core::create(root, std::move(options)).value();
    Bench bench{fx, fake, *core, root, scratch.root, {}};
    bench.instance.id = "6f1c2d3e-4b5a-4c7d-8e9f-0a1b2c3d4e5f";
    bench.instance.version = fx.id;
    std::uint64_t bytes = 0;
    std::vector<std::size_t> sizes;
    for (const auto& f : fx.files) {
        bytes += f.body.size();
        sizes.push_back(f.body.size());
    }
    std::sort(sizes.begin(), sizes.end());
    std::printf("%s: %zu files, %.1f MiB, median %zu bytes, largest %zu bytes\n", name,
                fx.files.size(), static_cast<double>(bytes) / (1024 * 1024),
                sizes[sizes.size() / 2], sizes.back());

    bench.install();  // untimed: the fake's and the page cache's first costs are nobody's
    if (only == Only::warm) {
        for (int r = 0; r < rounds; ++r)
            std::printf("  warm %d: %.3f s\n", r + 1, timed([&] { bench.install(); }));
        return;
    }
    if (only == Only::cold) {
        for (int r = 0; r < rounds; ++r) {
            bench.clear_install();
            ::sync();
            std::printf("  cold %d: %.3f s\n", r + 1, timed([&] { bench.install(); }));
        }
        return;
    }
    std::vector<double> durable, plain, warm;
    for (int r = 0; r < rounds; ++r) {
        const Ratios ratios = bench.round(r);
        durable.push_back(ratios.durable);
        plain.push_back(ratios.plain);
        warm.push_back(ratios.warm);
    }
    std::printf(
        "%s: median of %d paired rounds: cold install / (curl + sync -d) %.2f, cold "
        "install / curl %.2f, warm install / fastest plain check %.2f (goal for pure: <= 0.8)\n",
        name, rounds, median(durable), median(plain), median(warm));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string which = argc > 2 ? argv[2] : "all";
    const std::string mode = argc > 3 ? argv[3] : "";
    const Only only = mode == "warm" ? Only::warm : mode == "cold" ? Only::cold : Only::both;
    if (which == "small" || which == "all")
        bench_set("small", {.id = "bench-1.0",
                            .extra_assets = kAssets - kFixedAssets,
                            .extra_libraries = kLibraries - kFixedLibraries,
                            .asset_bytes = 4096,
                            .library_bytes = 256 * 1024,
                            .legacy = false},
                  rounds, only);
    if (which == "spread" || which == "all")
        bench_set("spread", {.id = "bench-2.0",
                             .extra_libraries = kLibraries - kFixedLibraries,
                             .asset_sizes = spread_sizes(),
                             .library_bytes = 256 * 1024,
                             .legacy = false},
                  rounds, only);
    if (which == "pure" || which == "all")
        bench_set("pure",
                  {.id = "bench-3.0",
                   .extra_assets = kAssets - kFixedAssets,
                   .asset_bytes = 4096,
                   .legacy = false},
                  rounds, only);
    return 0;
}
