// A mod install as a user makes one: a reviewed plan of 20 catalog mods of a user's sizes (about
// 22 MB, from 60 KB to 3.4 MB) applied by `install_mods` from the call to the job's end (the
// files fetched into the shared mod cache and the plan placed in the mods folder), beside the
// yardstick of the same files fetched by the machine's curl (six transfers at a time over the
// same routes and authority) followed by `sync -d` of each file, as the launcher keeps every
// file it places. Each round starts the launcher again on a new data root and empty cache, so
// both sides start without a connection and fetch every file; the side that goes first
// alternates. Prints each round, the median ratio (install / yardstick) with its goal, at most
// 1.3, and the machine's 1-minute load.
//
//   mods_bench [rounds]      default 7

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/mod_plans.hpp"
#include "downloads/job.hpp"
#include "fakes/fake_catalog.hpp"
#include "fakes/test_pki.hpp"
#include "instances/instance_store.hpp"
#include "minecraft/zip_maker.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "platform/random.hpp"
#include "scratch.hpp"
#include "tool_runs.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRounds = 7;
constexpr double kGoal = 1.3;
constexpr int kCurlTransfers = 6;
// A user's mods: a few large libraries and content mods, many small ones.
constexpr std::size_t kModSizes[] = {2'150'000, 1'020'000, 690'000,   2'230'000, 610'000,
                                     1'040'000, 480'000,   1'310'000, 3'400'000, 120'000,
                                     260'000,   85'000,    1'750'000, 330'000,   60'000,
                                     940'000,   2'600'000, 410'000,   150'000,   1'880'000};
constexpr std::size_t kMods = std::size(kModSizes);

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "mods_bench: %s\n", what.c_str());
    std::exit(1);
}

std::string project(std::size_t i) {
    return fmt::format("PROJ{:04d}", i);
}
std::string release(std::size_t i) {
    return fmt::format("REL{:04d}", i);
}
std::string file_name(std::size_t i) {
    return fmt::format("bench-mod-{:02d}-1.{}.0.jar", i, i % 4);
}

// Each mod a real JAR: its descriptor and one stored entry of its own bytes.
fakes::CatalogWorld world() {
    fakes::CatalogWorld w;
    for (std::size_t i = 0; i < kMods; ++i) {
        std::string payload = platform::random_bytes(kModSizes[i]);
        const std::string descriptor =
            fmt::format(R"({{"schemaVersion":1,"id":"benchmod{}","version":"1.0"}})", i);
        std::string jar =
            testing::make_zip({{.name = "fabric.mod.json", .data = descriptor},
                               {.name = "assets/data.bin", .data = std::move(payload)}});
        w.projects.push_back({.id = project(i), .title = fmt::format("Bench Mod {}", i)});
        w.versions.push_back({.id = release(i),
                              .project_id = project(i),
                              .files = {{.filename = file_name(i), .bytes = std::move(jar)}}});
    }
    return w;
}

struct Launcher {
    fakes::FakeHttps& https;
    fakes::FakeCatalog& catalog;
    std::shared_ptr<app::Core> core;
    app::Dispatcher dispatcher;
    instances::Instance instance;

    Launcher(fakes::FakeHttps& https, fakes::FakeCatalog& catalog, const fs::path& root)
        : https(https), catalog(catalog) {
        app::register_commands(dispatcher);
        auto made = app::Core::create(root, {.http = https.client_options()});
        if (!made) die("Core: " + made.error().message);
        core = std::move(*made);
        dispatcher.set_core(core);
        instance.id = "00000000-0000-4000-8000-000000000001";
        instance.name = "Bench";
        instance.version = "1.20.1";
        instance.loader = "fabric";
        if (!instances::upsert_instance(core->storage, instance)) die("instance");
        fs::create_directories(mods::resolve_mods_folder(core->storage, instance).value());
    }
    ~Launcher() {
        dispatcher.set_core(nullptr);
        // Until Core has ended, its side work settled and its connections closed: its data
        // root goes after this.
        const auto ended = core->end_mark();
        core.reset();
        (void)ended->wait_for(std::chrono::seconds(10));
    }

    // The plan the review made, registered as the planner registers it.
    std::string registered_plan() {
        mods::ModPlan plan;
        plan.action = mods::ModAction::install;
        plan.id = platform::new_uuid_v4();
        plan.instance_id = instance.id;
        for (std::size_t i = 0; i < kMods; ++i) {
            const auto served = catalog.file(release(i), file_name(i));
            mods::Planned p;
            p.project_id = project(i);
            p.version_id = release(i);
            p.title = fmt::format("Bench Mod {}", i);
            p.version = "1.0.0";
            p.file_name = file_name(i);
            p.url = served.url;
            p.sha1 = served.sha1;
            p.sha512 = served.sha512;
            p.bytes = served.bytes.size();
            plan.mods.push_back(std::move(p));
        }
        plan.revision = mods::mods_revision(core->storage, instance).value();
        plan.created = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
        auto inspected = app::inspect_mods_for_change(*core, std::move(plan));
        if (!inspected) die("plan: " + inspected.error().message);
        return inspected->id;
    }

    // From the call to the job's end.
    double install(const std::string& plan_id) {
        const auto start = Clock::now();
        auto answer = std::make_shared<std::promise<app::Reply>>();
        auto future = answer->get_future();
        dispatcher.dispatch("install_mods",
                            {{"planId", plan_id}, {"accepted", true}, {"sharedAccepted", false}},
                            nullptr, [answer](app::Reply r) { answer->set_value(std::move(r)); });
        const app::Reply reply = future.get();
        if (!reply.ok) die("install refused: " + reply.json);
        const std::string job = nlohmann::json::parse(reply.json).get<std::string>();
        for (;;) {
            auto found = core->downloads->find_job(job);
            if (found && !downloads::is_active_status(found->status) &&
                !core->protecting_data.load()) {
                if (found->status != downloads::status::completed)
                    die("install ended: " + found->message);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double took = Seconds(Clock::now() - start).count();
        const fs::path folder = mods::resolve_mods_folder(core->storage, instance).value();
        for (std::size_t i = 0; i < kMods; ++i)
            if (fs::file_size(folder / file_name(i)) !=
                catalog.file(release(i), file_name(i)).bytes.size())
                die("the install left a short file");
        if (mods::read_mods_journal(folder).value().size() != kMods) die("the journal misses mods");
        return took;
    }
};

double run_curl(const fakes::FakeCatalog& catalog, const fs::path& out, std::uint16_t port) {
    std::vector<fs::path> files;
    std::vector<bench::CurlFile> list;
    for (std::size_t i = 0; i < kMods; ++i) {
        files.push_back(out / file_name(i));
        list.push_back({catalog.file(release(i), file_name(i)).url, files.back()});
    }
    const std::string host = fakes::kCatalogCdn.substr(std::string("https://").size());
    const fs::path config = out.string() + ".curlrc";
    bench::write_curl_config(config, list);
    const auto start = Clock::now();
    bench::run_curl_config(config, kCurlTransfers, {host}, port, fakes::test_pki().ca_file);
    bench::sync_each(out.string() + ".list", files);
    const double took = Seconds(Clock::now() - start).count();
    for (std::size_t i = 0; i < kMods; ++i)
        if (fs::file_size(files[i]) != catalog.file(release(i), file_name(i)).bytes.size())
            die("curl left a short file");
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    const int asked = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    const int rounds = asked > 0 ? asked : kDefaultRounds;
    bench::Scratch scratch;
    fakes::FakeHttps https;
    fakes::FakeCatalog catalog(https, world());
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < kMods; ++i)
        total += catalog.file(release(i), file_name(i)).bytes.size();

    // One untimed install and curl run, so the fake's first answers are paid by neither side.
    {
        Launcher warm(https, catalog, scratch.root / "warm");
        warm.install(warm.registered_plan());
        run_curl(catalog, scratch.root / "warm-curl", https.port());
    }
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < rounds; ++round) {
        double a = 0, b = 0;
        auto launcher = [&] {
            ::sync();
            Launcher l(https, catalog, scratch.root / fmt::format("root-{}", round));
            const std::string plan = l.registered_plan();
            a = l.install(plan);
        };
        auto tool = [&] {
            ::sync();
            b = run_curl(catalog, scratch.root / fmt::format("curl-{}", round), https.port());
        };
        if (round % 2 == 0) {
            launcher();
            tool();
        } else {
            tool();
            launcher();
        }
        ours.push_back(a);
        theirs.push_back(b);
        ratios.push_back(a / b);
        std::printf("round %d (%s first): install_mods %.3f s, curl + sync -d %.3f s, ratio %.2f\n",
                    round + 1, round % 2 == 0 ? "install" : "curl", a, b, a / b);
        fs::remove_all(scratch.root / fmt::format("root-{}", round));
        fs::remove_all(scratch.root / fmt::format("curl-{}", round));
    }
    double load[1] = {0};
    if (::getloadavg(load, 1) != 1) load[0] = -1;
    const double ratio = bench::median(ratios);
    std::printf("%zu mods, %.1f MB, %d paired rounds (1-minute load %.1f)\n", kMods,
                static_cast<double>(total) / 1e6, rounds, load[0]);
    std::printf("install_mods: median %.3f s; curl --parallel + sync -d: median %.3f s\n",
                bench::median(ours), bench::median(theirs));
    std::printf(
        "ratio (install / (curl + sync -d)), median of the rounds: %.2f, goal <= %.1f: %s\n", ratio,
        kGoal, ratio <= kGoal ? "met" : "NOT met");
    return 0;
}
