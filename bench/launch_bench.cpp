// Pressing play against running the game's own command line: from the `install_instance` call
// (launch true) to the stand-in game's main(), against the very `java` line that the launch ran,
// started directly in the same folder (through the same child-process layer, output dropped). The
// stand-in is an official version of 1.20.1's size served by an in-process loopback fake: its
// libraries as 1.20.1 lists them, a client jar of the real size and an asset index of 3,583
// objects (about 620 MB), the library and object bytes made in place before the first play
// (real_size_version.hpp). A play checks every one of those files again and asks the fake for the
// version manifest (and the document when it changed) as a real launch asks the official host,
// 30 ms away: a relay delays every byte by half of that each way, so a new connection pays its
// TCP and TLS round trips as it would. Those requests are counted per play and reported apart,
// with the connections the relay took during the play (none: it reused one the launcher held).
//
// Each play row has its floor, measured in the same round: the larger of the play's requests
// made again (after a later play over the launcher's own client, the held connection; after a
// first play through a new client of its kind, a new connection's round trips included) and the
// warm check of the same files by the fastest plain tool, since the play asks the host beside its
// check: six lists of about equal bytes side by side, by `openssl dgst -sha1` or by `sha1sum -c`,
// whichever was faster in that round. The goal of both kinds of play: at most 1.2 x its floor +
// 10 ms over the direct line.
//
// Two kinds of Java, each its own set of rounds: the one found on the machine (an executable, whose
// answer is kept), then a "#!" shim running it as the instance's Java, asked what it is at every
// selection; its direct line starts the shim too.
//
// Each round first starts the launcher again (a new Core on the same data root, as a user's next
// start) and times the first play after that start against a direct start, then a later play
// against another, the side that goes first alternating in both pairs; main() is reached when the
// stand-in creates the file named by -Dfakegame.started, seen through inotify. Prints each
// round, then for both kinds of play the medians of the differences, floors and goals, the
// rounds that met their goal, the median of the per-round ratios (play / direct) and the least and
// most of the differences, and the machine's 1-minute load.
//
//   launch_bench [rounds]      default 9 for each kind of Java

#include <fmt/format.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accounts/accounts.hpp"
#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "delay_relay.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/stand_in_build.hpp"
#include "fakes/stand_in_document.hpp"
#include "instances/instance_store.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/process_table.hpp"
#include "platform/random.hpp"
#include "real_size_version.hpp"
#include "scratch.hpp"
#include "storage/store.hpp"
#include "tool_runs.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using Millis = std::chrono::duration<double, std::milli>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRounds = 9;
const std::string kVersion = "stand-in-bench";
constexpr const char* kStartedName = "started";
// A side that has not reached main() by then is broken, not slow.
constexpr int kStartLimitMs = 60'000;
// The official host as a user far from it meets it: this long there and back.
constexpr std::chrono::milliseconds kHostRoundTrip{30};
// The goal of a play over the direct java line: within this share of its floor, plus the slack.
constexpr double kGoalFactor = 1.2;
constexpr double kGoalSlackMs = 10;

double goal_of(double floor_ms) { return kGoalFactor * floor_ms + kGoalSlackMs; }

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "launch_bench: %s\n", what.c_str());
    std::exit(1);
}

template <class T>
T must(Result<T> result, const char* what) {
    if (!result) die(std::string(what) + ": " + result.error().message);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Sees the stand-in's start file appear in the markers folder.
class StartWatch {
  public:
    explicit StartWatch(const fs::path& folder) : folder_(folder), fd_(inotify_init1(IN_CLOEXEC)) {
        if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CREATE) < 0) die("inotify");
    }
    ~StartWatch() { ::close(fd_); }

    // Clears the last start; call before the side is started.
    void arm() {
        std::error_code ec;
        fs::remove(folder_ / kStartedName, ec);
        while (next_events(0) != Seen::nothing) {
        }
    }
    // The moment main() was reached.
    Clock::time_point wait() {
        using std::chrono::milliseconds;
        const auto limit = Clock::now() + milliseconds(kStartLimitMs);
        for (auto now = Clock::now(); now < limit; now = Clock::now()) {
            const auto left = std::chrono::duration_cast<milliseconds>(limit - now).count();
            if (next_events(static_cast<int>(left)) == Seen::started) return Clock::now();
        }
        die("the stand-in never reached main()");
    }

  private:
    enum class Seen { nothing, other, started };

    // The events that come within `timeout_ms`.
    Seen next_events(int timeout_ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return Seen::nothing;
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        Seen seen = Seen::other;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len && std::strcmp(event->name, kStartedName) == 0) seen = Seen::started;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        return seen;
    }

    fs::path folder_;
    int fd_;
};

// The client's routes to the fake, through the relay.
platform::HttpOptions through_relay(const fakes::FakeHttps& hosts, const bench::DelayRelay& relay) {
    platform::HttpOptions options = hosts.client_options();
    for (auto& [host, port] : options.loopback_routes) port = relay.port();
    return options;
}

// "reused" when the play took no new connection.
std::string connection_word(std::size_t connections) {
    return connections == 0 ? "reused a connection" : fmt::format("{} new connection(s)", connections);
}

// The warm check of the version's files by the fastest plain tool, its lists written once before
// the rounds.
bench::SideBySideCheck tool_check_of(const fs::path& folder, const bench::RealSizeVersion& version) {
    std::vector<fs::path> files;
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> sha1s;
    for (const auto& f : version.checked) {
        files.push_back(f.path);
        sizes.push_back(f.size);
        sha1s.push_back(f.sha1);
    }
    return bench::SideBySideCheck(folder / "sha1", files, sizes, sha1s);
}

struct Round {
    double first_ms = 0;  // the first play after a start
    double first_direct_ms = 0;
    double play_ms = 0;
    double direct_ms = 0;
    double requests_ms = 0;
    std::size_t requests = 0;
    double first_request_ms = 0;  // the first play's requests again, over a new connection
    std::size_t first_connections = 0;  // the relay's new connections during each play
    std::size_t play_connections = 0;
    bench::SideBySideCheck::Answer first_check;  // the plain tool's warm check after each play
    bench::SideBySideCheck::Answer check;

    // The play asks the host beside its check of the files: the slower of the two bounds it.
    double first_floor() const { return std::max(first_request_ms, first_check.ms); }
    double floor() const { return std::max(requests_ms, check.ms); }
};

struct Bench {
    fakes::FakeHttps& hosts;
    bench::DelayRelay& relay;
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    fs::path hold;  // the stand-in keeps running while this file exists
    StartWatch watch;
    instances::Instance instance;
    std::string document_url;
    std::vector<std::string> direct_line;  // what the launch ran, the executable first
    std::optional<bench::SideBySideCheck> tool_check;

    Bench(fakes::FakeHttps& hosts, bench::DelayRelay& relay, std::shared_ptr<app::Core> made,
          const fs::path& scratch)
        : hosts(hosts), relay(relay), core(std::move(made)), hold(scratch / "hold"),
          watch(scratch / "markers") {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    ~Bench() { dispatcher.set_core(nullptr); }

    // The launcher started again on the same data root: what it kept on disk stays, what it
    // held in memory goes.
    void restart() {
        dispatcher.set_core(nullptr);
        const auto ended = core->end_mark();
        app::CoreOptions options;
        options.http = through_relay(hosts, relay);
        const fs::path root = core->data_root();
        core.reset();
        (void)ended->wait_for(std::chrono::seconds(10));
        core = must(app::Core::create(root, std::move(options)), "Core again");
        dispatcher.set_core(core);
    }

    fs::path game_dir() const {
        return core->data_root() / "instances" / instance.id / "minecraft";
    }

    void hold_game() { must(platform::write_whole_file(hold, ""), "hold file"); }
    void release_game() {
        std::error_code ec;
        fs::remove(hold, ec);
    }

    // Presses play and answers the job id once the command has answered.
    std::string press_play() {
        auto answer = std::make_shared<std::promise<app::Reply>>();
        auto future = answer->get_future();
        dispatcher.dispatch("install_instance", {{"id", instance.id}, {"launch", true}}, nullptr,
                            [answer](app::Reply r) { answer->set_value(std::move(r)); });
        const app::Reply reply = future.get();
        if (!reply.ok) die("play refused: " + reply.json);
        return nlohmann::json::parse(reply.json)["id"].get<std::string>();
    }

    // The game of this job, once its run record names it.
    pid_t game_pid(const std::string& job) {
        const fs::path record = core->data_root() / "runs" / (job + ".json");
        for (int i = 0; i < 5000; ++i) {
            if (auto text = platform::read_whole_file(record, 1 << 20, "too large")) {
                auto parsed = nlohmann::json::parse(*text, nullptr, false);
                if (parsed.is_object() && parsed["pid"].is_number())
                    return parsed["pid"].get<pid_t>();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        die("the run record never named the game");
    }

    // Until the job has ended after its game exited.
    void wait_ended(const std::string& job) {
        for (int i = 0; i < 60000; ++i) {
            auto now = core->downloads->find_job(job);
            if (now && !downloads::is_active_status(now->status) &&
                now->phase != downloads::phase::game_running) {
                if (now->status != downloads::status::completed)
                    die("the play ended " + now->status + ": " + now->message);
                if (core->running_games.copy().empty()) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        die("the play never ended");
    }

    // One play; with `capture`, the game's command line is kept as the direct line.
    double play(bool capture = false) {
        hold_game();
        watch.arm();
        const auto start = Clock::now();
        const std::string job = press_play();
        const auto reached = watch.wait();
        if (capture) {
            auto info = platform::read_process(game_pid(job));
            if (!info || !info->executable || info->arguments.empty())
                die("the game's command line");
            direct_line = info->arguments;
            // A configured Java is started as the launch started it, shim and all.
            direct_line.front() =
                instance.java_path.empty() ? info->executable->string() : instance.java_path;
        }
        release_game();
        wait_ended(job);
        return Millis(reached - start).count();
    }

    // The same line, started in the game folder with its output thrown away.
    double direct() {
        hold_game();
        watch.arm();
        platform::ProcessSpec spec;
        spec.program = direct_line.front();
        spec.args.assign(direct_line.begin() + 1, direct_line.end());
        spec.working_directory = game_dir();
        spec.in = spec.out = spec.err = platform::Stdio::null;
        const auto start = Clock::now();
        auto game = must(platform::ChildProcess::spawn(spec), "the direct line");
        const auto reached = watch.wait();
        release_game();
        must(game.wait(), "the direct line's end");
        return Millis(reached - start).count();
    }

    // The version requests of one play, made again one after another through `client`.
    double replay_requests(platform::HttpClient& client, std::size_t manifests, std::size_t documents) {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < manifests + documents; ++i) {
            const bool manifest = i < manifests;
            must(client.fetch({.url = manifest ? std::string(minecraft::kVersionManifestUrl) : document_url},
                              manifest ? minecraft::kVersionManifestLimit : minecraft::kVersionDocumentLimit,
                              "too large"),
                 "replayed request");
        }
        return Millis(Clock::now() - start).count();
    }

    // Through a new client of the launcher's own kind, so they pay a new connection's TCP and
    // TLS round trips as the first play after a start does.
    double replay_on_new_connection(std::size_t manifests, std::size_t documents) {
        auto client = must(platform::HttpClient::create(platform::RedirectRule{}, through_relay(hosts, relay)),
                           "a new client");
        return replay_requests(*client, manifests, documents);
    }

    Round round(bool play_first) {
        Round r;
        const std::size_t manifests_before =
            hosts.request_count(std::string(minecraft::kVersionManifestUrl));
        const std::size_t documents_before = hosts.request_count(document_url);
        restart();
        // Counted around the play alone: the direct line makes no requests.
        auto counted_play = [&](std::size_t& connections) {
            const std::size_t before = relay.connections();
            const double ms = play();
            connections = relay.connections() - before;
            return ms;
        };
        if (play_first) {
            r.first_ms = counted_play(r.first_connections);
            r.first_direct_ms = direct();
        } else {
            r.first_direct_ms = direct();
            r.first_ms = counted_play(r.first_connections);
        }
        r.first_request_ms = replay_on_new_connection(
            hosts.request_count(std::string(minecraft::kVersionManifestUrl)) - manifests_before,
            hosts.request_count(document_url) - documents_before);
        r.first_check = tool_check->fastest();
        // The replay's own requests are not the later play's.
        const std::size_t manifests =
            hosts.request_count(std::string(minecraft::kVersionManifestUrl));
        const std::size_t documents = hosts.request_count(document_url);
        if (play_first) {
            r.play_ms = counted_play(r.play_connections);
            r.direct_ms = direct();
        } else {
            r.direct_ms = direct();
            r.play_ms = counted_play(r.play_connections);
        }
        const std::size_t played_manifests =
            hosts.request_count(std::string(minecraft::kVersionManifestUrl)) - manifests;
        const std::size_t played_documents = hosts.request_count(document_url) - documents;
        r.requests = played_manifests + played_documents;
        r.requests_ms = replay_requests(*core->web_client, played_manifests, played_documents);
        r.check = tool_check->fastest();
        return r;
    }
};

void set_up(Bench& bench, const fs::path& scratch) {
    const fs::path classes = scratch / "classes";
    fs::create_directories(classes);
    must(testing::compile_stand_in("game/FakeGame.java", classes), "javac");
    // The client jar of the real one's size: the stand-in's classes and one stored entry.
    auto pack_client = [&](std::size_t size) {
        std::string pad(size, '\0');
        bench::real_size::fill(pad, 7);
        must(platform::write_whole_file(classes / "client-data.bin", pad), "client data");
        must(testing::run_build_tool("jar", {"--create", "--no-compress", "--file",
                                             (scratch / "client.jar").string(), "-C", classes.string(), "."}),
             "jar");
        return must(platform::read_whole_file(scratch / "client.jar", 64 << 20, "too large"), "jar");
    };
    const auto version = bench::make_real_size_version(bench.hosts, bench.core->data_root(), kVersion, pack_client);
    bench.document_url = testing::stand_in_document_url(kVersion, version.document);
    // What was made in place is on the disk before the plays, so no writing-back meets them.
    ::sync();
    bench.tool_check.emplace(tool_check_of(scratch, version));
    std::printf("version %s: %zu libraries listed, %zu for this system; %zu asset objects; %zu files "
                "of %.1f MB checked by every play\n",
                kVersion.c_str(), version.libraries_listed, version.libraries_checked, version.objects,
                version.checked.size(), static_cast<double>(version.bytes) / 1e6);

    app::Core& core = *bench.core;
    auto account = must(accounts::make_offline_account("Steve", true), "account");
    must(storage::upsert_account(core.storage, account), "account");
    must(storage::put_setting(core.storage, "active_account_id", account.id), "account");

    instances::Instance& instance = bench.instance;
    instance.id = platform::new_uuid_v4();
    instance.name = "Stand-in";
    instance.version = kVersion;
    instance.loader = "vanilla";
    instance.memory_mb = 1024;
    instance.jvm_args = {"-Dfakegame.wait=" + bench.hold.string(),
                         "-Dfakegame.started=" + (scratch / "markers" / kStartedName).string()};
    must(instances::upsert_instance(core.storage, instance), "instance");
    fs::create_directories(bench.game_dir());
}

// "met" or "NOT met", and counts the rounds that met their goal.
const char* verdict(double figure, double goal, int& met) {
    if (figure > goal) return "NOT met";
    ++met;
    return "met";
}

// The figures of one kind of Java over the rounds.
void measure(Bench& bench, int rounds) {
    std::vector<double> play, direct, ratios, over, requests, request_counts, checks, floors, goals,
        first_ratios, first_over, first_requests, first_checks, first_floors, first_goals;
    int later_reused = 0, first_met = 0, later_met = 0;
    for (int i = 0; i < rounds; ++i) {
        const Round r = bench.round(i % 2 == 0);
        const char* first = i % 2 == 0 ? "play" : "direct";
        first_ratios.push_back(r.first_ms / r.first_direct_ms);
        first_over.push_back(r.first_ms - r.first_direct_ms);
        first_requests.push_back(r.first_request_ms);
        first_checks.push_back(r.first_check.ms);
        first_floors.push_back(r.first_floor());
        first_goals.push_back(goal_of(r.first_floor()));
        std::printf(
            "round %2d (%s first): first play after a start %7.1f ms, direct %6.1f ms: %+6.1f ms; "
            "floor %5.1f ms (the larger of requests on a new connection %5.1f and check %5.1f by %s), goal <= "
            "%+6.1f ms: %s; %s\n",
            i + 1, first, r.first_ms, r.first_direct_ms, first_over.back(), r.first_floor(),
            r.first_request_ms, r.first_check.ms, r.first_check.tool, first_goals.back(),
            verdict(first_over.back(), first_goals.back(), first_met),
            connection_word(r.first_connections).c_str());
        play.push_back(r.play_ms);
        direct.push_back(r.direct_ms);
        ratios.push_back(r.play_ms / r.direct_ms);
        over.push_back(r.play_ms - r.direct_ms);
        requests.push_back(r.requests_ms);
        request_counts.push_back(static_cast<double>(r.requests));
        checks.push_back(r.check.ms);
        floors.push_back(r.floor());
        goals.push_back(goal_of(r.floor()));
        if (r.play_connections == 0) ++later_reused;
        std::printf(
            "round %2d (%s first): later play %7.1f ms, direct %6.1f ms: %+6.1f ms; floor %5.1f ms "
            "(the larger of %zu requests on the held connection %5.1f and check %5.1f by %s), goal <= %+6.1f ms: "
            "%s; %s\n",
            i + 1, first, r.play_ms, r.direct_ms, over.back(), r.floor(), r.requests, r.requests_ms,
            r.check.ms, r.check.tool, goals.back(), verdict(over.back(), goals.back(), later_met),
            connection_word(r.play_connections).c_str());
    }
    const auto spread = [](const std::vector<double>& v) {
        return std::pair{*std::min_element(v.begin(), v.end()),
                         *std::max_element(v.begin(), v.end())};
    };
    double load[1] = {0};
    if (::getloadavg(load, 1) != 1) load[0] = -1;
    std::printf("\nplay → the stand-in game's main(), median of %d rounds (1-minute load %.1f):\n",
                rounds, load[0]);
    int unused = 0;
    std::printf(
        "  first play after a start: %+.1f ms over the direct line; floor %.1f ms (the larger of "
        "requests on a new connection %.1f and check %.1f), goal <= %+.1f ms: %s, %d of %d rounds met theirs "
        "(ratio %.2f ×; least %+.1f, most %+.1f)\n",
        bench::median(first_over), bench::median(first_floors), bench::median(first_requests),
        bench::median(first_checks), bench::median(first_goals),
        verdict(bench::median(first_over), bench::median(first_goals), unused), first_met, rounds,
        bench::median(first_ratios), spread(first_over).first, spread(first_over).second);
    std::printf(
        "  later plays: %+.1f ms over the direct line; floor %.1f ms (the larger of %.0f requests on "
        "the held connection %.1f and check %.1f), goal <= %+.1f ms: %s, %d of %d rounds met theirs (ratio "
        "%.2f ×; least %+.1f, most %+.1f); %d of %d reused a connection\n",
        bench::median(over), bench::median(floors), bench::median(request_counts),
        bench::median(requests), bench::median(checks), bench::median(goals),
        verdict(bench::median(over), bench::median(goals), unused), later_met, rounds,
        bench::median(ratios), spread(over).first, spread(over).second, later_reused, rounds);
    std::printf("  later play %.1f ms, direct line %.1f ms\n", bench::median(play),
                bench::median(direct));
}

// A version manager's shim: a script that runs the Java it names each time.
fs::path write_shim(const fs::path& path, const std::string& java) {
    must(platform::create_folders(path.parent_path()), "shim folder");
    must(platform::write_whole_file(path, "#!/bin/sh\nexec '" + java + "' \"$@\"\n"), "shim");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const int asked = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    const int rounds = asked > 0 ? asked : kDefaultRounds;
    bench::Scratch scratch;
    fs::create_directories(scratch.root / "markers");
    fs::create_directories(scratch.root / "root");
    fakes::FakeHttps hosts;
    bench::DelayRelay relay(hosts.port(), kHostRoundTrip / 2);
    app::CoreOptions options;
    options.http = through_relay(hosts, relay);
    auto core = must(app::Core::create(scratch.root / "root", std::move(options)), "Core");
    const auto ended = core->end_mark();
    {
        Bench bench(hosts, relay, std::move(core), scratch.root);
        set_up(bench, scratch.root);
        std::printf("the fake official host is %lld ms away there and back: every byte is "
                    "delayed half of that each way\n",
                    static_cast<long long>(kHostRoundTrip.count()));

        // The first play installs the version's files; it and one direct start warm the caches.
        const double first = bench.play(true);
        const double first_direct = bench.direct();
        std::printf("first play (installs the files) %.1f ms, first direct start %.1f ms\n", first,
                    first_direct);
        std::printf("direct line: %s\n",
                    fmt::format("{}", fmt::join(bench.direct_line, " ")).c_str());
        const std::string java = bench.direct_line.front();

        std::printf("\n== the Java found on the machine (an executable) ==\n");
        measure(bench, rounds);

        // Asked what it is at every selection, as a script is.
        std::printf("\n== a #! shim as the instance's Java, running %s ==\n", java.c_str());
        bench.instance.java_path = write_shim(scratch.root / "shim" / "java", java).string();
        must(instances::upsert_instance(bench.core->storage, bench.instance), "instance");
        bench.play(true);
        bench.direct();
        measure(bench, rounds);
    }
    // The game's readers let go of Core shortly after its exit; the data root goes once it has
    // ended.
    (void)ended->wait_for(std::chrono::seconds(10));
    return 0;
}
