// The update check of a whole mods folder (`check_mod_updates`) for 256 installed catalog mods,
// run twice in a row as a user who checks again would, against the loopback fake catalog, which
// enforces the catalog's published 300 requests a minute: the time of each run and of both, the
// catalog requests per mod and any refused by the limit. Every project has an older and a newer
// release; half of them also a newer beta, which the default policy refuses, so their choice
// needs the project's releases. Real pauses and the process's limiter. Each run's answer is
// compared with the answer of every file read on its own (made first, on a faster clock).
// Goal: both runs within 15 s, none refused, the same answer.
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
constexpr int kReferenceClockFactor = 60;

void write(const fs::path& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2;
    fakes::CatalogWorld world;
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
    }
    fakes::FakeHttps https;
    fakes::FakeCatalog catalog(https, world);

    bench::Scratch scratch;
    app::CoreOptions options;
    options.http = https.client_options();
    auto core = app::Core::create(scratch.root / "root", options).value();
    instances::Instance instance;
    instance.id = "00000000-0000-4000-8000-000000000001";
    instance.name = "I";
    instance.version = "1.20.1";
    instance.loader = "fabric";
    if (!instances::upsert_instance(core->storage, instance)) std::abort();
    const fs::path folder = mods::resolve_mods_folder(core->storage, instance).value();
    fs::create_directories(folder);
    std::vector<mods::Installed> journal;
    for (int n = 0; n < kMods; ++n) {
        const std::string version = fmt::format("P{:03}a", n);
        const auto served = catalog.file(version, version + ".jar");
        write(folder / (version + ".jar"), served.bytes);
        mods::Installed entry = mods::manual_install(version + ".jar", served.bytes.size());
        entry.project_id = version.substr(0, 4);
        entry.version_id = version;
        entry.title = entry.version = version;
        entry.sha1 = served.sha1;
        journal.push_back(entry);
    }
    write(folder / mods::kJournalFileName, mods::write_mods_journal(journal));

    // The answer of the other road: every file read on its own, paced on a faster clock and
    // before the catalog counts against its limit.
    const catalog::CatalogClient reference_client{
        .http = https.client_options(),
        .limiter = std::make_shared<catalog::RequestLimiter>(
            catalog::kCatalogRequestsPerWindow, catalog::kCatalogRateWindow,
            std::make_shared<testing::ScaledClock>(kReferenceClockFactor))};
    mods::CatalogReads each = mods::catalog_reads(reference_client);
    each.versions_by_sha1 = nullptr;
    const auto reference = mods::check_mod_updates_all(
        core->storage, each, [] { return std::optional<std::string>(); }, instance.id);
    if (!reference) {
        std::fprintf(stderr, "the check of each file failed: %s\n",
                     reference.error().message.c_str());
        return 1;
    }
    const nlohmann::json expected = nlohmann::json::parse(record::write(*reference));
    catalog.rate_limit(catalog::kCatalogRequestsPerWindow, catalog::kCatalogRateWindow,
                       base::real_clock());

    app::Dispatcher dispatcher;
    app::register_commands(dispatcher);
    dispatcher.set_core(core);
    std::printf(
        "check_mod_updates, %d installed catalog mods (%d with a newer beta), fake catalog at 300 "
        "requests/min\n",
        kMods, kMods / 2);
    bool same = true;
    const auto first = std::chrono::steady_clock::now();
    for (int run = 0; run < runs; ++run) {
        const std::size_t before = catalog.log().size();
        const auto start = std::chrono::steady_clock::now();
        std::promise<app::Reply> answer;
        dispatcher.dispatch("check_mod_updates", {{"id", instance.id}}, nullptr,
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
            "run %d: %s, %.1f s, %zu requests (%.2f per mod), %zu updates found, %zu "
            "refused by the limit, %s the check of each file\n",
            run + 1, reply.ok ? "ok" : reply.json.c_str(), seconds, requests,
            static_cast<double>(requests) / kMods, updates, catalog.rate_limited(),
            matches ? "same answer as" : "ANSWER DIFFERS FROM");
    }
    std::printf(
        "all %d runs: %.1f s, %zu refused by the limit, answers %s (goal: <= 15 s, 0 refused, "
        "the same)\n",
        runs, std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count(),
        catalog.rate_limited(), same ? "the same" : "DIFFERENT");
    dispatcher.set_core(nullptr);
    return same ? 0 : 1;
}
