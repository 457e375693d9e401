#pragma once
// The machine's own tools as the yardsticks of the download and install benchmarks: a program
// run to its end, the same command over a list of files in equal shares, medians of rounds.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace varuno::bench {

// Starts `args` (found on PATH) with its output discarded and `stdin_file`, when given, as its
// input.
inline pid_t spawn_tool(std::vector<std::string> args,
                        const std::filesystem::path& stdin_file = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!stdin_file.empty())
        posix_spawn_file_actions_addopen(&actions, 0, stdin_file.c_str(), O_RDONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a started tool; anything but a clean exit ends the benchmark.
inline void wait_tool(pid_t pid, const std::string& name) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", name.c_str(), status);
        std::exit(1);
    }
}

// Runs `args` to its end, as spawn_tool starts it.
inline void run_tool(std::vector<std::string> args, const std::filesystem::path& stdin_file = {}) {
    const std::string name = args.front();
    wait_tool(spawn_tool(std::move(args), stdin_file), name);
}

// The files (`sizes`: their sizes) dealt into `count` shares of about equal bytes, so no share is
// left reading alone at the end: the larger files are dealt first, each to the share that holds
// least.
inline std::vector<std::vector<std::size_t>> balanced_shares(const std::vector<std::uint64_t>& sizes,
                                                             int count) {
    std::vector<std::size_t> order(sizes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    std::vector<std::uint64_t> held(count);
    std::vector<std::vector<std::size_t>> shares(count);
    for (std::size_t i : order) {
        const auto least = std::min_element(held.begin(), held.end()) - held.begin();
        held[least] += sizes[i];
        shares[least].push_back(i);
    }
    return shares;
}

// The list of `files` as `xargs -0` reads it; a bench that times the tool as a user runs it
// writes the list before the timing, as a user's list of names exists before the command.
inline void write_name_list(const std::filesystem::path& list,
                            const std::vector<std::filesystem::path>& files) {
    std::ofstream out(list, std::ios::binary);
    for (const auto& f : files) out << f.native() << '\0';
}

// `xargs -0 -P <parallel> -n <ceil(count / parallel)> <command...>` over the `count` names that
// `list` holds.
inline void xargs_on_list(const std::filesystem::path& list, std::size_t count, int parallel,
                          const std::vector<std::string>& command) {
    const std::size_t share = (count + parallel - 1) / parallel;
    std::vector<std::string> args = {"xargs", "-0",
                                     "-P",    std::to_string(parallel),
                                     "-n",    std::to_string(std::max<std::size_t>(share, 1))};
    args.insert(args.end(), command.begin(), command.end());
    run_tool(std::move(args), list);
}

// The same over `files`, whose list is written to `list` first.
inline void xargs_over(const std::filesystem::path& list,
                       const std::vector<std::filesystem::path>& files, int parallel,
                       const std::vector<std::string>& command) {
    write_name_list(list, files);
    xargs_on_list(list, files.size(), parallel, command);
}

// The warm check of a set of files by the fastest plain tool at hand, as the launcher checks them:
// several files at once. Six lists of about equal bytes, written before any timing as a user's
// lists exist, each checked by a process of its own side by side, once by `openssl dgst -sha1`
// (the library the launcher hashes with) and once by `sha1sum -c`; the faster of the two in the
// same round is the answer.
class SideBySideCheck {
  public:
    static constexpr int kLists = 6;

    struct Answer {
        double ms = 0;
        const char* tool = "";
    };

    SideBySideCheck(const std::filesystem::path& stem,
                    const std::vector<std::filesystem::path>& files,
                    const std::vector<std::uint64_t>& sizes, const std::vector<std::string>& sha1s) {
        int n = 0;
        for (const auto& share : balanced_shares(sizes, kLists)) {
            // "<digest>  <name>" lines for sha1sum; the same names for openssl, which takes
            // the files as arguments.
            sha1_lists_.push_back(stem.native() + "-" + std::to_string(n++));
            std::ofstream out(sha1_lists_.back(), std::ios::binary);
            std::vector<std::filesystem::path> names;
            for (std::size_t i : share) {
                out << sha1s[i] << "  " << files[i].native() << '\n';
                names.push_back(files[i]);
            }
            name_lists_.push_back(sha1_lists_.back().native() + ".names");
            write_name_list(name_lists_.back(), names);
        }
    }

    Answer fastest() const {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        std::vector<pid_t> started;
        for (const auto& names : name_lists_)
            started.push_back(spawn_tool({"xargs", "-0", "openssl", "dgst", "-sha1", "-r", "--"}, names));
        for (pid_t pid : started) wait_tool(pid, "openssl");
        const auto between = Clock::now();
        started.clear();
        for (const auto& list : sha1_lists_)
            started.push_back(spawn_tool({"sha1sum", "-c", "--quiet", list.native()}));
        for (pid_t pid : started) wait_tool(pid, "sha1sum");
        const auto end = Clock::now();
        const double openssl = std::chrono::duration<double, std::milli>(between - start).count();
        const double sha1sum = std::chrono::duration<double, std::milli>(end - between).count();
        return openssl <= sha1sum ? Answer{openssl, "6 x openssl"} : Answer{sha1sum, "6 x sha1sum"};
    }

  private:
    std::vector<std::filesystem::path> sha1_lists_;
    std::vector<std::filesystem::path> name_lists_;
};

// One file of a plain curl run: where it comes from and where curl writes it.
struct CurlFile {
    std::string url;
    std::filesystem::path output;
};

// The config file a plain curl run reads: written before the timing starts.
inline void write_curl_config(const std::filesystem::path& config,
                              const std::vector<CurlFile>& files) {
    std::ofstream cfg(config);
    for (const auto& f : files)
        cfg << "url = \"" << f.url << "\"\noutput = \"" << f.output.string() << "\"\n";
}

// curl over the files of `config`, `parallel` transfers at once, each host of `hosts` routed to
// the fake on 127.0.0.1:`port` and trusted through `ca_file`: the same routes and authority the
// launcher's side uses.
inline void run_curl_config(const std::filesystem::path& config, int parallel,
                            const std::vector<std::string>& hosts, std::uint16_t port,
                            const std::filesystem::path& ca_file) {
    std::vector<std::string> args = {
        "curl",           "--silent",   "--show-error",   "--no-progress-meter",    "--fail",
        "--create-dirs",  "--parallel", "--parallel-max", std::to_string(parallel), "--cacert",
        ca_file.string(), "--config",   config.string()};
    for (const auto& host : hosts) {
        args.push_back("--connect-to");
        args.push_back(host + ":443:127.0.0.1:" + std::to_string(port));
    }
    run_tool(std::move(args));
}

// Every file on stable storage one by one, as the launcher keeps each file it places: the
// per-file durability that a plain curl run lacks.
inline constexpr int kSyncParallel = 8;
inline void sync_each(const std::filesystem::path& list,
                      const std::vector<std::filesystem::path>& files) {
    xargs_over(list, files, kSyncParallel, {"sync", "-d", "--"});
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    if (n == 0) return 0;
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace varuno::bench
