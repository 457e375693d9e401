// A game version's worth of files from the loopback fake: 4,000 small asset objects and 20 large
// files, fetched by download_batch and then by the machine's curl with six parallel transfers over
// the same routes and authority, in paired rounds (the side that goes first alternates). The batch
// puts every file on stable storage before it renames it, so the yardstick of the same
// durability is curl followed by `xargs -0 -P 8 -n <N/8> sync -d --` over its files; curl alone
// is printed beside it. Prints each round's ratios (launcher / tool) and their medians.
//
//   downloads_bench [rounds] [launcher|curl]
//   rounds: default 5; naming a side runs only that one (for a profiler).

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "downloads/download_batch.hpp"
#include "downloads/job_manager.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/test_pki.hpp"
#include "platform/hashing.hpp"
#include "scratch.hpp"
#include "tool_runs.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using Seconds = std::chrono::duration<double>;
using bench::median;
using bench::Scratch;

namespace {

constexpr std::size_t kSmallFiles = 4000;
constexpr std::size_t kLargeFiles = 20;
constexpr std::size_t kLargeSize = 8 * 1024 * 1024;
const std::string kAssetHost = "resources.download.minecraft.net";
const std::string kFileHost = "piston-data.mojang.com";

struct File {
    std::string url;
    fs::path relative;  // below a run's output folder
    std::size_t size;
    std::string sha1;
};

std::string content(std::size_t seed, std::size_t size) {
    std::string s(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    return s;
}

// Asset objects live under their hash's first two characters, as on the real host.
std::vector<File> serve_all(fakes::FakeHttps& fake) {
    std::vector<File> files;
    for (std::size_t i = 0; i < kSmallFiles; ++i) {
        const std::size_t size = 512 + (i * 977) % 7680;  // 0.5 to 8 KiB
        std::string body = content(i, size);
        std::string sha = platform::digest_hex(platform::HashKind::sha1, body);
        std::string rel = sha.substr(0, 2) + "/" + sha;
        files.push_back(
            {"https://" + kAssetHost + "/" + rel, fs::path("objects") / rel, size, sha});
        fake.serve(files.back().url, std::move(body));
    }
    for (std::size_t i = 0; i < kLargeFiles; ++i) {
        std::string body = content(kSmallFiles + i, kLargeSize);
        std::string sha = platform::digest_hex(platform::HashKind::sha1, body);
        files.push_back(
            {"https://" + kFileHost + "/v1/objects/" + sha + "/file-" + std::to_string(i) + ".jar",
             fs::path("jars") / ("file-" + std::to_string(i) + ".jar"), kLargeSize, sha});
        fake.serve(files.back().url, std::move(body));
    }
    return files;
}

// A new client each time, built inside the timing: no connection, TLS session or loaded
// authority of an earlier round helps, just as each curl run starts from nothing.
double run_launcher(const std::vector<File>& files, const fs::path& out,
                    const platform::HttpOptions& options, downloads::JobManager& jobs) {
    std::vector<downloads::DownloadItem> items;
    std::uint64_t total = 0;
    for (const auto& f : files) {
        items.push_back({f.url, out / f.relative, f.size, {downloads::ChecksumKind::sha1, f.sha1}});
        total += f.size;
    }
    auto job = jobs.create_job("bench:" + out.filename().string()).value();
    jobs.set_job_running(job.id, downloads::phase::downloads, "파일 받는 중");
    jobs.set_job_status(job.id, downloads::status::running, "파일 받는 중", 0, total);
    const auto start = std::chrono::steady_clock::now();
    auto client = downloads::build_http_client(options).value();
    auto result = downloads::download_batch(std::move(items), *client, *job.control, jobs, job.id);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "download_batch failed: %s\n", result.error().message.c_str());
        std::exit(1);
    }
    jobs.finish_job(job.id, {});
    return seconds;
}

double run_curl(const std::vector<File>& files, const fs::path& out, std::uint16_t port) {
    std::vector<bench::CurlFile> list;
    for (const auto& f : files) list.push_back({f.url, out / f.relative});
    const fs::path config = out.string() + ".curlrc";
    bench::write_curl_config(config, list);
    const auto start = std::chrono::steady_clock::now();
    bench::run_curl_config(config, 6, {kAssetHost, kFileHost}, port, fakes::test_pki().ca_file);
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

// The per-file sync after curl: the files' data on stable storage, as the batch leaves them.
double run_sync(const std::vector<File>& files, const fs::path& out) {
    std::vector<fs::path> paths;
    for (const auto& f : files) paths.push_back(out / f.relative);
    const auto start = std::chrono::steady_clock::now();
    bench::sync_each(out.string() + ".list", paths);
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

// Both sides must have written every file whole.
void check_output(const std::vector<File>& files, const fs::path& out) {
    for (const auto& f : files) {
        std::error_code ec;
        if (fs::file_size(out / f.relative, ec) != f.size || ec) {
            std::fprintf(stderr, "missing or short: %s\n", (out / f.relative).c_str());
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    const bool ours_too = only != "curl", theirs_too = only != "launcher";
    Scratch scratch;
    fakes::FakeHttps fake;
    const auto files = serve_all(fake);
    auto paths = storage::StoragePaths{scratch.root, scratch.root / ".minecraft"};
    auto jobs = downloads::JobManager::restore_jobs(paths, base::real_clock()).value();

    // One untimed pass over a few files, so the fake's first answers and handshakes (lazy state
    // on its side, shared by both contenders) are paid by neither.
    {
        const std::vector<File> few(files.begin(), files.begin() + 12);
        run_launcher(few, scratch.root / "warm-up", fake.client_options(), *jobs);
    }

    std::vector<double> durable_ratios, plain_ratios, launcher_times, durable_times, curl_times;
    for (int round = 0; round < rounds; ++round) {
        const fs::path ours = scratch.root / fmt::format("launcher-{}", round);
        const fs::path theirs = scratch.root / fmt::format("curl-{}", round);
        // Each side starts without the other's unwritten data, which a sync would have to flush;
        // the side that goes first changes every round.
        double a = 0, b = 0, synced = 0;
        auto launcher = [&] {
            ::sync();
            a = run_launcher(files, ours, fake.client_options(), *jobs);
            check_output(files, ours);
            launcher_times.push_back(a);
        };
        auto curl = [&] {
            ::sync();
            b = run_curl(files, theirs, fake.port());
            synced = run_sync(files, theirs);
            check_output(files, theirs);
            curl_times.push_back(b);
            durable_times.push_back(b + synced);
        };
        if (round % 2 == 0) {
            if (ours_too) launcher();
            if (theirs_too) curl();
        } else {
            if (theirs_too) curl();
            if (ours_too) launcher();
        }
        if (ours_too && theirs_too) {
            durable_ratios.push_back(a / (b + synced));
            plain_ratios.push_back(a / b);
        }
        std::printf("round %d: download_batch %.3f s, curl + sync -d %.3f s, curl %.3f s\n",
                    round + 1, a, b + synced, b);
        // The next round writes anew; these files would only fill the disk.
        fs::remove_all(ours);
        fs::remove_all(theirs);
    }
    std::printf("%zu small files + %zu x 8 MiB, 6 in flight, %d paired rounds\n", kSmallFiles,
                kLargeFiles, rounds);
    if (ours_too) std::printf("download_batch:  median %.3f s\n", median(launcher_times));
    if (theirs_too) {
        std::printf("curl --parallel + sync -d: median %.3f s\n", median(durable_times));
        std::printf("curl --parallel: median %.3f s\n", median(curl_times));
    }
    if (ours_too && theirs_too) {
        std::printf("ratio (launcher / (curl + sync -d)), median of the rounds: %.2f\n",
                    median(durable_ratios));
        std::printf("ratio (launcher / curl), median of the rounds: %.2f\n", median(plain_ratios));
    }
    return 0;
}
