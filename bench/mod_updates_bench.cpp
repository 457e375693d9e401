// The update check of a whole mods folder (`check_mod_updates`) for 256 installed catalog mods,
// run twice in a row as a user who checks again would, against the loopback fake catalog, which
// enforces the catalog's published 300 requests a minute: the time of each run and of both, the
// catalog requests per mod and any refused by the limit. Two folders, one after the other:
// - mixed: every project has an older and a newer release; half of them also a newer beta,
//   which the default policy refuses, so their choice needs the project's releases (goal: both
//   runs within 15 s);
// - long-lived: every project lists 40 releases, the newest a beta, so every choice needs the
//   project's releases; the installed one is the 21st (goal: both runs within 35 s).
// Real pauses and the process's limiter. Each run's answer is compared with the answer of every
// file read on its own (made first, on a faster clock). Goal too: none refused, the same answer.
//
//   mod_updates_bench [runs]   default 2

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "catalog/request_limiter.hpp"
#include "fakes/fake_catalog.hpp"
#include "instances/instance_store.hpp"
#include "mods/mods_folder.hpp"
#include "mods/update_checks.hpp"
#include "scratch.hpp"
#include "support/scaled_clock.hpp"

using namespace varuno;
namespace fs = std::filesystem;

namespace {

constexpr int kMods = 256;
constexpr int kLongLivedReleases = 40;
constexpr int kLongLivedInstalled = 20;
constexpr int kReferenceClockFactor = 60;

void write(const fs::path& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

struct Folder {
    const char* name;
    std::string instance_id;
    std::vector<std::pair<std::string, std::string>> installed;  // (version id, project id)
    double goal_seconds;
};

// 256 projects of two or three releases, every second with a newer beta.
Folder add_mixed(fakes::CatalogWorld& world) {
    Folder folder{"mixed", "00000000-0000-4000-8000-000000000001", {}, 15};
    for (int n = 0; n < kMods; ++n) {
        const std::string id = fmt::format("P{:03}", n);
        world.projects.push_back({.id = id});
        for (const char* suffix : {"a", "b", "c"}) {
            if (suffix[0] == 'c' && n % 2 == 0) continue;
            world.versions.push_back({.id = id + suffix,
                                      .project_id = id,
                                      .version_type = suffix[0] == 'c' ? "beta" : "release",
                                      .files = {{.filename = id + suffix + ".jar"}},
                                      .date_published = fmt::format("2024-0{}-01T00:00:00Z",
                                                                    1 + (suffix[0] - 'a'))});
        }
        folder.installed.emplace_back(id + "a", id);
    }
    return folder;
}

// 256 projects of 40 releases, one a day, the newest a beta; each release its own file.
Folder add_long_lived(fakes::CatalogWorld& world) {
    Folder folder{"long-lived", "00000000-0000-4000-8000-000000000002", {}, 35};
    for (int n = 0; n < kMods; ++n) {
        const std::string id = fmt::format("Q{:03}", n);
        world.projects.push_back({.id = id});
        for (int r = 0; r < kLongLivedReleases; ++r) {
            const std::string version = fmt::format("{}r{:02}", id, r);
            const std::string meta = fmt::format(R"({{"id":"{}","version":"{}"}})", id, r);
            world.versions.push_back(
                {.id = version,
                 .project_id = id,
                 .version_number = fmt::format("1.{}.0", r),
                 .version_type = r == kLongLivedReleases - 1 ? "beta" : "release",
                 .files = {{.filename = version + ".jar",
                            .bytes = fakes::build_jar({{"fabric.mod.json", meta}}).bytes}},
                 .date_published = fmt::format("2023-{:02}-{:02}T00:00:00Z", 1 + r / 28,
                                               1 + r % 28)});
        }
        folder.installed.emplace_back(fmt::format("{}r{:02}", id, kLongLivedInstalled), id);
    }
    return folder;
}

void install(app::Core& core, const fakes::FakeCatalog& catalog, const Folder& folder) {
    instances::Instance instance;
    instance.id = folder.instance_id;
    instance.name = folder.name;
    instance.version = "1.20.1";
    instance.loader = "fabric";
    if (!instances::upsert_instance(core.storage, instance)) std::abort();
    const fs::path mods = mods::resolve_mods_folder(core.storage, instance).value();
    fs::create_directories(mods);
    std::vector<mods::Installed> journal;
    for (const auto& [version, project] : folder.installed) {
        const auto served = catalog.file(version, version + ".jar");
        write(mods / (version + ".jar"), served.bytes);
        mods::Installed entry = mods::manual_install(version + ".jar", served.bytes.size());
        entry.project_id = project;
        entry.version_id = version;
        entry.title = entry.version = version;
        entry.sha1 = served.sha1;
        journal.push_back(entry);
    }
    write(mods / mods::kJournalFileName, mods::write_mods_journal(journal));
}

// The answer of the other road: every file read on its own, paced on a faster clock and before
// the catalog counts against its limit.
std::optional<nlohmann::json> each_file_answer(app::Core& core, const fakes::FakeHttps& https,
                                               const Folder& folder) {
    const catalog::CatalogClient reference_client{
        .http = https.client_options(),
        .limiter = std::make_shared<catalog::RequestLimiter>(
            catalog::kCatalogRequestsPerWindow, catalog::kCatalogRateWindow,
            std::make_shared<testing::ScaledClock>(kReferenceClockFactor))};
    mods::CatalogReads each = mods::catalog_reads(reference_client);
    each.versions_by_sha1 = nullptr;
    const auto reference = mods::check_mod_updates_all(
        core.storage, each, [] { return std::optional<std::string>(); }, folder.instance_id);
    if (!reference) {
        std::fprintf(stderr, "%s: the check of each file failed: %s\n", folder.name,
                     reference.error().message.c_str());
        return std::nullopt;
    }
    return nlohmann::json::parse(record::write(*reference));
}

// The folder's runs through the dispatcher; whether every answer was the expected one.
bool time_runs(app::Dispatcher& dispatcher, const fakes::FakeCatalog& catalog,
               const Folder& folder, const nlohmann::json& expected, int runs) {
    bool same = true;
    const std::size_t refused_before = catalog.rate_limited();
    const auto first = std::chrono::steady_clock::now();
    for (int run = 0; run < runs; ++run) {
        const std::size_t before = catalog.log().size();
        const auto start = std::chrono::steady_clock::now();
        std::promise<app::Reply> answer;
        dispatcher.dispatch("check_mod_updates", {{"id", folder.instance_id}}, nullptr,
                            [&](app::Reply r) { answer.set_value(std::move(r)); });
        const app::Reply reply = answer.get_future().get();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::size_t updates = 0;
        bool matches = false;
        if (reply.ok) {
            const nlohmann::json rows = nlohmann::json::parse(reply.json);
            for (const auto& row : rows)
                updates += row["info"].is_object() && row["info"]["available"].get<bool>();
            matches = rows == expected;
        }
        same = same && matches;
        const std::size_t requests = catalog.log().size() - before;
        std::printf(
            "%s run %d: %s, %.1f s, %zu requests (%.2f per mod), %zu updates found, %s the check "
            "of each file\n",
            folder.name, run + 1, reply.ok ? "ok" : reply.json.c_str(), seconds, requests,
            static_cast<double>(requests) / kMods, updates,
            matches ? "same answer as" : "ANSWER DIFFERS FROM");
    }
    std::printf(
        "%s, all %d runs: %.1f s, %zu refused by the limit, answers %s (goal: <= %.0f s, 0 "
        "refused, the same)\n",
        folder.name, runs,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count(),
        catalog.rate_limited() - refused_before, same ? "the same" : "DIFFERENT",
        folder.goal_seconds);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2;
    fakes::CatalogWorld world;
    const std::vector<Folder> folders = {add_mixed(world), add_long_lived(world)};
    fakes::FakeHttps https;
    fakes::FakeCatalog catalog(https, world);

    bench::Scratch scratch;
    app::CoreOptions options;
    options.http = https.client_options();
    auto core = app::Core::create(scratch.root / "root", options).value();
    std::vector<nlohmann::json> expected;
    for (const Folder& folder : folders) {
        install(*core, catalog, folder);
        auto answer = each_file_answer(*core, https, folder);
        if (!answer) return 1;
        expected.push_back(std::move(*answer));
    }
    catalog.rate_limit(catalog::kCatalogRequestsPerWindow, catalog::kCatalogRateWindow,
                       base::real_clock());

    app::Dispatcher dispatcher;
    app::register_commands(dispatcher);
    dispatcher.set_core(core);
    std::printf(
        "check_mod_updates, %d installed catalog mods a folder, fake catalog at 300 requests/min; "
        "mixed: %d with a newer beta; long-lived: %d releases each, the newest a beta\n",
        kMods, kMods / 2, kLongLivedReleases);
    bool same = true;
    for (std::size_t i = 0; i < folders.size(); ++i)
        same = time_runs(dispatcher, catalog, folders[i], expected[i], runs) && same;
    dispatcher.set_core(nullptr);
    return same ? 0 : 1;
}
