// Installing a generated game version from the loopback fake: 4,000 asset objects and 100
// libraries, first into an empty data root (cold), then again with every file present (warm),
// against `sha1sum` over the same files. Prints the times and their ratios.
//
//   versions_bench [rounds]   (default 2; the best time of each is reported)

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core.hpp"
#include "fakes/fake_https.hpp"
#include "minecraft/install_version.hpp"
#include "minecraft/version_fixture.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace varuno;
using Seconds = std::chrono::duration<double>;

namespace {

constexpr std::size_t kAssets = 4000;
constexpr std::size_t kLibraries = 100;
// The fixture always carries three objects and three libraries that apply here.
constexpr std::size_t kFixedAssets = 3;
constexpr std::size_t kFixedLibraries = 3;

struct Scratch {
    fs::path root;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "varuno-versions-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

double install(app::Core& core, const storage::Instance& instance) {
    auto job = core.downloads->create_job(instance.id).value();
    const auto start = std::chrono::steady_clock::now();
    auto result = minecraft::install_version_files(*core.web_client, core.storage, instance,
                                                   *core.downloads, job.id, *job.control, false);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "install failed: %s\n", result.error().message.c_str());
        std::exit(1);
    }
    core.downloads->finish_job(job.id, {});
    return seconds;
}

double sha1sum(const std::vector<fs::path>& files) {
    std::vector<std::string> args = {"sha1sum", "--"};
    for (const auto& f : files) args.push_back(f.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sha1sum", &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("sha1sum");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "sha1sum failed (status %d)\n", status);
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    Scratch scratch;
    fakes::FakeHttps fake;
    const auto fx = testing::make_version_fixture({.id = "bench-1.0",
                                                   .extra_assets = kAssets - kFixedAssets,
                                                   .extra_libraries = kLibraries - kFixedLibraries,
                                                   .asset_bytes = 4096,
                                                   .library_bytes = 256 * 1024,
                                                   .legacy = false});
    fx.serve(fake);
    app::CoreOptions options;
    options.http = fake.client_options();
    auto core = app::Core::create(scratch.root, std::move(options)).value();
    storage::Instance instance;
    instance.id = "6f1c2d3e-4b5a-4c7d-8e9f-0a1b2c3d4e5f";
    instance.version = fx.id;

    std::vector<fs::path> files;
    std::uint64_t bytes = 0;
    for (const auto& f : fx.files) {
        files.push_back(scratch.root / f.relative);
        bytes += f.body.size();
    }

    double cold = 1e9, warm = 1e9, hash = 1e9;
    for (int round = 0; round < rounds; ++round) {
        for (const char* folder : {"assets", "libraries", "versions", "instances"})
            fs::remove_all(scratch.root / folder);
        const double c = install(*core, instance);
        const double w = install(*core, instance);
        const double h = sha1sum(files);
        std::printf("round %d: cold %.3f s, warm %.3f s, sha1sum %.3f s\n", round + 1, c, w, h);
        cold = std::min(cold, c);
        warm = std::min(warm, w);
        hash = std::min(hash, h);
    }
    std::printf("%zu files (%zu asset objects, %zu libraries, client), %.1f MiB\n", files.size(),
                kAssets, kLibraries, static_cast<double>(bytes) / (1024 * 1024));
    std::printf("cold install: %.3f s\nwarm install: %.3f s\nsha1sum: %.3f s\n", cold, warm, hash);
    std::printf("ratio cold / sha1sum: %.2f\nratio warm / sha1sum: %.2f\n", cold / hash,
                warm / hash);
    return 0;
}
