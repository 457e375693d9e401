// Update checks of installed mods against the fake catalog: what one file's check answers and
// refuses, how the whole folder's check skips and sorts, and its pacing under the catalog's
// published rate limit.
#include "mods/update_checks.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "catalog/request_limiter.hpp"
#include "fakes/fake_catalog.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_pins.hpp"
#include "mods/mods_folder.hpp"
#include "mods_root.hpp"
#include "storage/store.hpp"
#include "support/catalog_mods_fixture.hpp"
#include "support/scaled_clock.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

// The id also names the version number and the jar: "a1" becomes "n-a1" and "a1.jar". Tests rely
// on this to tell from a file name which release it came from.
fakes::WorldVersion release(std::string id, std::string project, std::string date,
                            std::string type = "release",
                            std::vector<fakes::WorldDependency> deps = {}) {
    return {.id = id,
            .project_id = project,
            .version_number = "n-" + id,
            .version_type = type,
            .files = {{.filename = id + ".jar"}},
            .dependencies = std::move(deps),
            .date_published = std::move(date)};
}

// An empty answer means that nothing stands in the way, so no check in these tests is stopped by a
// guard.
const mods::GuardCheck kNoGuard = [] { return std::optional<std::string>(); };

// A plain struct and not a test fixture, because each test passes its own catalog world to the
// constructor. The order of members matters: instance and folder are initialised from root, and
// https stands before the catalog and the client that are built on it.
struct Checks {
    mods::test::ModsRoot root;
    instances::Instance instance = root.put(1);
    fs::path folder = mods::resolve_mods_folder(root.paths, instance).value();
    std::vector<mods::Installed> journal;
    fakes::FakeHttps https;
    std::unique_ptr<fakes::FakeCatalog> catalog;
    std::shared_ptr<base::Clock> clock = std::make_shared<base::FakeClock>();
    catalog::CatalogClient client;

    explicit Checks(fakes::CatalogWorld world) {
        catalog = std::make_unique<fakes::FakeCatalog>(https, std::move(world));
        fs::create_directories(folder);
        use_clock(clock);
    }
    // The limiter takes its clock when it is made, so changing the clock means building the whole
    // client again, with an empty limiter. Call this before taking catalog_reads(client), or the
    // reads may still pace themselves by the old clock.
    void use_clock(std::shared_ptr<base::Clock> pace) {
        clock = std::move(pace);
        client = {.http = https.client_options(),
                  .limiter = std::make_shared<catalog::RequestLimiter>(
                      catalog::kCatalogRequestsPerWindow, catalog::kCatalogRateWindow, clock),
                  .http_client = platform::HttpClient::create({}, https.client_options()).value()};
    }
    void install(const std::string& version, const std::string& project, bool enabled = true,
                 bool pinned = false) {
        vt::install_catalog_mod(*catalog, folder, journal, version, project, enabled, pinned);
    }
    // Stores the document as it stands under the key of this instance, so a later call replaces
    // the earlier policy. A failed ASSERT here leaves only this helper, and the calling test runs
    // on.
    void policy(const std::string& document) {
        ASSERT_TRUE(storage::put_setting(
            root.paths, std::string(mods::kInstancePolicySettingPrefix) + instance.id, document));
    }
    Result<mods::UpdateInfo> one(const std::string& file) {
        return mods::check_mod_update_one(root.paths, mods::catalog_reads(client), kNoGuard,
                                          instance.id, file);
    }
    // Takes the reads as an argument so that a test can wrap them or switch one off; the overload
    // below uses the client's own.
    Result<std::vector<mods::UpdateCheckResult>> all(const mods::CatalogReads& reads) {
        return mods::check_mod_updates_all(root.paths, reads, kNoGuard, instance.id);
    }
    Result<std::vector<mods::UpdateCheckResult>> all() { return all(mods::catalog_reads(client)); }
};

// AAAA changes its dependencies between a1 and a2 and has a newer beta. CCCC has two releases at
// one instant, since 09:00:00+09:00 is 00:00:00Z. BBBB's update is a beta.
fakes::CatalogWorld small_world() {
    fakes::CatalogWorld w;
    for (std::string id : {"AAAA", "BBBB", "CCCC", "DDDD"}) w.projects.push_back({.id = id});
    w.versions = {
        release("a1", "AAAA", "2024-01-01T00:00:00Z", "release", {{.project_id = "DDDD"}}),
        release("a2", "AAAA", "2024-03-01T00:00:00Z", "release",
                {{.project_id = "CCCC"}, {.project_id = "BBBB", .type = "optional"}}),
        release("a3", "AAAA", "2024-04-01T00:00:00Z", "beta"),
        release("b1", "BBBB", "2024-01-01T00:00:00Z"),
        release("b2", "BBBB", "2024-05-01T00:00:00Z", "beta"),
        release("c1", "CCCC", "2024-01-01T00:00:00Z"),
        release("c2", "CCCC", "2024-02-01T00:00:00Z"),
        release("c3", "CCCC", "2024-02-01T09:00:00+09:00"),
        release("d1", "DDDD", "2024-01-01T00:00:00Z"),
    };
    // Index 1 is a2, so keep this in step with the list above. The changelog is set to an empty
    // text, which the check hands on as "" in the record expected below.
    w.versions[1].changelog = "";
    return w;
}

TEST(ModUpdateChecks, OneFile) {
    Checks f(small_world());
    f.install("a1", "AAAA");
    f.install("b1", "BBBB", true, /*pinned=*/true);
    f.install("c2", "CCCC", /*enabled=*/false);

    auto info = f.one("a1.jar");
    ASSERT_TRUE(info) << info.error().message;
    // With no policy stored, the release channel applies, so a2 is offered and the newer beta a3
    // is not. Going from a1 to a2 adds CCCC and drops DDDD, one each way; BBBB is optional in a2
    // and is not counted.
    EXPECT_EQ(record::write(*info),
              R"({"current_version":"n-a1","latest_version":"n-a2","version_id":"a2",)"
              R"("available":true,"install_allowed":true,"current_channel":"release",)"
              R"("channel":"release","game_version":"1.20.1","loader":"fabric",)"
              R"("file_name":"a2.jar","changelog":"","added_dependencies":1,)"
              R"("removed_dependencies":1,"warnings":[")" +
                  std::string(mods::message::update_check_warning) + R"("]})");

    // Under "notify" the update is still looked up and reported, but installing it is not allowed.
    f.policy(R"({"instance":"notify","projects":{}})");
    EXPECT_FALSE(f.one("a1.jar")->install_allowed);
    // The project's own entry wins over the instance's "hold", and its beta channel lets a3 in.
    f.policy(R"({"instance":"hold","projects":{"AAAA":"beta"}})");
    EXPECT_EQ(f.one("a1.jar")->version_id, "a3");

    // The instance policy is still "hold" and BBBB has no entry of its own, yet the pin is what
    // gets reported. The disabled file is the same: both states are judged before the policy.
    EXPECT_EQ(f.one("b1.jar").error().message, mods::message::pinned_not_checked);
    EXPECT_EQ(f.one("c2.jar.disabled").error().message, mods::message::disabled_not_checked);
    // Installed files are looked up by their exact name. A name that differs in letter case is
    // answered as a list that has changed since the user saw it.
    EXPECT_EQ(f.one("A1.jar").error().message, mods::message::mod_list_changed);
    // Without the entry for AAAA the instance's "hold" reaches a1 as well. For a single file that
    // is an error, while the check of the whole folder reports it as a skipped row.
    f.policy(R"({"instance":"hold","projects":{}})");
    EXPECT_EQ(f.one("a1.jar").error().message, mods::message::policy_holds);
}

TEST(ModUpdateChecks, WholeFolder) {
    // The mods are installed out of alphabetical order, so the sorted rows expected below cannot
    // come from the order of installation.
    Checks f(small_world());
    f.install("c2", "CCCC");
    f.install("a1", "AAAA");
    f.install("b1", "BBBB", /*enabled=*/false, /*pinned=*/true);
    f.install("d1", "DDDD");
    vt::write_file(f.folder / "manual.jar", "by hand");
    // Same size, other bytes: changed since it was installed, found without asking the catalog.
    const std::string d1 = f.catalog->file("d1", "d1.jar").bytes;
    vt::write_file(f.folder / "d1.jar", std::string(d1.size(), 'z'));
    // A null instance policy leaves the default in force, so a1 and c2 are still checked. BBBB is
    // held, pinned and switched off all at once, and the row must give "disabled" as its reason.
    f.policy(R"({"instance":null,"projects":{"BBBB":"hold"}})");

    auto rows = f.all();
    ASSERT_TRUE(rows) << rows.error().message;
    std::vector<std::string> names;
    for (const auto& row : *rows) names.push_back(row.file_name);
    EXPECT_EQ(names, (std::vector<std::string>{"a1.jar", "b1.jar.disabled", "c2.jar", "d1.jar",
                                               "manual.jar"}));
    EXPECT_EQ((*rows)[0].info->version_id, "a2");
    EXPECT_EQ((*rows)[1].skipped, mods::message::skip_disabled);
    // Of two releases at one instant, the later listed; the installed one: nothing new.
    EXPECT_EQ((*rows)[2].info->version_id, "c3");
    EXPECT_FALSE((*rows)[2].info->available);
    EXPECT_EQ((*rows)[3].error, mods::message::changed_since_install);
    EXPECT_EQ((*rows)[4].skipped, mods::message::skip_manual);
    // The digest of d1.jar no longer agrees with the journal, which settles its row locally. A
    // request for release d1 would be wasted on the rate limit.
    for (const auto& request : f.catalog->log())
        EXPECT_FALSE(request.url.ends_with("/d1")) << request.url;

    f.policy(R"({"instance":"hold","projects":{}})");
    rows = f.all();
    EXPECT_EQ((*rows)[0].skipped, mods::message::policy_holds);

    // Five files are already there: a1, b1 (switched off), c2, d1 and manual.jar. With 251 more
    // the folder holds 256, the most one check accepts; the next file makes 257 and the whole
    // check is refused. Disabled and manual files count towards the limit.
    for (int n = 0; n < 251; ++n) vt::write_file(f.folder / fmt::format("m{:03}.jar", n), "m");
    EXPECT_TRUE(f.all());
    vt::write_file(f.folder / "one-more.jar", "m");
    EXPECT_EQ(f.all().error().message, mods::message::too_many_to_check);

    // The folder still holds 257 files, but the loader is what gets reported, so it is checked
    // before the files are counted.
    f.instance.loader = "vanilla";
    ASSERT_TRUE(instances::upsert_instance(f.root.paths, f.instance));
    EXPECT_EQ(f.all().error().message, mods::message::mod_loader_required);
}

// The reads by file, and for a project whose newest release the policy refuses the reads by
// project and by release, decide what the reads of each file would, and leave to those what they
// cannot: an installed release the journal does not name (the fake's releases of one project
// share their file's bytes, and the catalog answers a file with the first release holding it), a
// project whose release is not dated, two allowed releases at the chosen instant (the catalog's
// order decides), a project with more releases than one request holds. Two projects of 60
// releases share their ids over two requests; when one of those fails, its projects are read on
// their own and the answer stays the same.
TEST(ModUpdateChecks, ReadsByFilePlanAsReadsOfEachFile) {
    fakes::CatalogWorld w = small_world();
    for (std::string id : {"EEEE", "FFFF", "GGGG", "JJJJ", "HHHH", "KKKK", "LLLL", "MMMM", "NNNN"})
        w.projects.push_back({.id = id});
    // Three releases that must not be offered for a 1.20.1 Fabric instance. e2 is for another game
    // version, f2 has no jar, and l1, though installed, is for an older game. LLLL is left with a
    // beta, so it has no release the policy allows.
    auto other_game = release("e2", "EEEE", "2024-06-01T00:00:00Z");
    other_game.game_versions = {"1.21"};
    auto no_jar = release("f2", "FFFF", "2024-02-01T00:00:00Z");
    no_jar.files = {{.filename = "f2.zip"}};
    auto old_game = release("l1", "LLLL", "2024-01-01T00:00:00Z");
    old_game.game_versions = {"1.19"};
    // Each project here forces one decision. GGGG's newest is an alpha, JJJJ's date cannot be
    // read, and HHHH has h2 and h3 at the same instant beneath a newer beta.
    w.versions.insert(w.versions.end(),
                      {release("e1", "EEEE", "2024-01-01T00:00:00Z"), other_game,
                       release("f1", "FFFF", "2024-01-01T00:00:00Z"), no_jar,
                       release("g1", "GGGG", "2024-01-01T00:00:00Z"),
                       release("g2", "GGGG", "2024-03-01T00:00:00Z", "alpha"),
                       release("j1", "JJJJ", "yesterday"),
                       release("h1", "HHHH", "2024-01-01T00:00:00Z"),
                       release("h2", "HHHH", "2024-02-01T00:00:00Z"),
                       release("h3", "HHHH", "2024-02-01T09:00:00+09:00"),
                       release("h4", "HHHH", "2024-03-01T00:00:00Z", "beta"), old_game,
                       release("l2", "LLLL", "2024-02-01T00:00:00Z", "beta")});
    // The loop includes its upper bound, so KKKK has one release more than one request holds, even
    // before k999 is added. The expected answer k100 rests on that limit being 100. The time grows
    // by a second per release: k100 is dated 00:01:40.
    for (int n = 0; n <= static_cast<int>(catalog::kCatalogIdsPerRequest); ++n)
        w.versions.push_back(release(fmt::format("k{:03}", n), "KKKK",
                                     fmt::format("2023-01-01T00:{:02}:{:02}Z", n / 60, n % 60),
                                     n == 0 ? "beta" : "release"));
    // The newest release of KKKK is a beta, so asking for the newest by file does not settle it
    // and the project's releases have to be read.
    w.versions.push_back(release("k999", "KKKK", "2024-01-01T00:00:00Z", "beta"));
    // The ids run from M00 to M59 and from N00 to N59, a minute apart. The last of each is a beta,
    // which makes M58 and N58 the newest allowed.
    for (std::string project : {"MMMM", "NNNN"})
        for (int n = 0; n < 60; ++n)
            w.versions.push_back(release(fmt::format("{}{:02}", project[0], n), project,
                                         fmt::format("2023-02-01T00:{:02}:00Z", n),
                                         n == 59 ? "beta" : "release"));
    Checks f(std::move(w));
    for (auto [version, project] : {std::pair{"a1", "AAAA"},
                                    {"b1", "BBBB"},
                                    {"c2", "CCCC"},
                                    {"d1", "DDDD"},
                                    {"e1", "EEEE"},
                                    {"f1", "FFFF"},
                                    {"g1", "GGGG"},
                                    {"j1", "JJJJ"},
                                    {"h1", "HHHH"},
                                    {"k001", "KKKK"},
                                    {"l1", "LLLL"},
                                    {"M00", "MMMM"},
                                    {"N00", "NNNN"}})
        f.install(version, project);
    f.policy(R"({"instance":null,"projects":{"BBBB":"beta","DDDD":"notify"}})");

    mods::CatalogReads each = mods::catalog_reads(f.client);
    // Without this read the check cannot plan by file and falls back to reading each file on its
    // own. That slower way is the yardstick for the planned one.
    each.versions_by_sha1 = nullptr;
    const std::size_t before = f.catalog->log().size();
    auto one_by_one = f.all(each);
    ASSERT_TRUE(one_by_one) << one_by_one.error().message;
    // Marks where the requests of the planned check begin in the log. It must be taken between the
    // two checks, since both write to the same log.
    const std::size_t asked = f.catalog->log().size();
    auto at_once = f.all();
    ASSERT_TRUE(at_once) << at_once.error().message;
    // Comparing the written form covers all the fields of all rows, warnings and errors included,
    // as well as their order.
    EXPECT_EQ(record::write(*at_once), record::write(*one_by_one));
    // Thirteen files at two requests each, one for the installed release and one for the project's
    // releases.
    EXPECT_EQ(asked - before, 26u);
    ASSERT_EQ(at_once->size(), 13u);
    // The result of the search is dereferenced without a check, so ask only for files that were
    // installed above.
    const auto row = [&](std::string_view file) {
        return *std::ranges::find(*at_once, file, &mods::UpdateCheckResult::file_name);
    };
    EXPECT_EQ(row("a1.jar").info->version_id, "a2");
    EXPECT_EQ(row("g1.jar").info->version_id, "g1");
    EXPECT_EQ(row("h1.jar").info->version_id, "h3");
    EXPECT_EQ(row("k001.jar").info->version_id, "k100");
    EXPECT_EQ(row("l1.jar").error, mods::message::no_policy_release);
    EXPECT_EQ(row("j1.jar").error, mods::message::unreadable_release_date);
    EXPECT_EQ(row("M00.jar").info->version_id, "M58");

    std::vector<std::string> read;
    const auto log = f.catalog->log();
    // Keeps the method and the path after the catalog's address. The list is sorted next, so the
    // test does not depend on the order in which the requests went out.
    for (std::size_t i = asked; i < log.size(); ++i)
        read.push_back(log[i].method + " " + log[i].url.substr(fakes::kCatalogApi.size()));
    std::ranges::sort(read);
    // Ten requests in place of 26. AAAA, HHHH and MMMM have 3, 4 and 60 releases, 67 together, so
    // the 60 of NNNN do not fit into what is left of the first 100 ids and run over into a second
    // request.
    EXPECT_EQ(read, (std::vector<std::string>{
                        "GET /v2/project/HHHH/version",  // two allowed at the chosen instant
                        "GET /v2/project/JJJJ/version",  // no release is dated
                        "GET /v2/project/KKKK/version",  // more releases than one request holds
                        "GET /v2/projects",              // whose newest is a beta or an alpha
                        "GET /v2/version/c2",            // the file is c1's too
                        "GET /v2/version/k001",          // the file is k000's too
                        "GET /v2/versions",              // of AAAA, HHHH, MMMM, NNNN
                        "GET /v2/versions",              // the rest of NNNN's
                        "POST /v2/version_files",
                        "POST /v2/version_files/update",
                    }));

    // Whichever of the two fails, NNNN misses releases and is read on its own.
    const std::size_t before_fault = f.catalog->log().size();
    // The failed request costs extra reads but must not surface as an error or change a row: the
    // result is compared with the same yardstick as before.
    f.catalog->fault_next("/v2/versions", fakes::FakeCatalog::status(500));
    auto one_failed = f.all();
    ASSERT_TRUE(one_failed) << one_failed.error().message;
    EXPECT_EQ(record::write(*one_failed), record::write(*one_by_one));
    const auto after_fault = f.catalog->log();
    EXPECT_TRUE(std::any_of(after_fault.begin() + static_cast<std::ptrdiff_t>(before_fault),
                            after_fault.end(), [](const fakes::FakeRequest& r) {
                                return r.url.starts_with(fakes::kCatalogApi +
                                                         "/v2/project/NNNN/version");
                            }));
}

// The largest folder that one check accepts, as the WholeFolder test shows with its 257th file.
constexpr int kMods = 256;
constexpr int kClockFactor = 60;

// Each project has an installed release "a" and a newer "b", so every file takes the full path of
// two reads and ends with an answer. The padded numbers keep ids and file names in order.
fakes::CatalogWorld large_world() {
    fakes::CatalogWorld w;
    for (int n = 0; n < kMods; ++n) {
        const std::string id = fmt::format("P{:03}", n);
        w.projects.push_back({.id = id});
        w.versions.push_back(release(id + "a", id, "2024-01-01T00:00:00Z"));
        w.versions.push_back(release(id + "b", id, "2024-02-01T00:00:00Z"));
    }
    return w;
}

// Two full checks of 256 mods against a catalog that enforces its published 300 requests a
// minute: the one limiter keeps every request within it, at most three files in flight, each
// request after its own pause.
TEST(ModUpdateChecks, TwoFullChecksStayWithinTheCatalogsLimit) {
    Checks f(large_world());
    // The client's limiter and the catalog's own limit share this one clock. With two clocks their
    // windows would drift apart, and the count of refused requests would mean nothing.
    auto clock = std::make_shared<vt::ScaledClock>(kClockFactor);
    // Replaces the client, so it has to come before catalog_reads below.
    f.use_clock(clock);
    f.catalog->rate_limit(catalog::kCatalogRequestsPerWindow, catalog::kCatalogRateWindow, clock);
    for (int n = 0; n < kMods; ++n) {
        const std::string id = fmt::format("P{:03}", n);
        f.install(id + "a", id);
    }

    // The reads run on several threads at once. The mutex guards begun, and the two counters are
    // atomic.
    std::mutex m;
    std::map<std::string, std::vector<base::Clock::Instant>> begun;
    std::atomic<int> active{0}, peak{0};
    mods::CatalogReads reads = mods::catalog_reads(f.client);
    reads.versions_by_sha1 = nullptr;  // every file read on its own
    // The original reads are kept aside and captured by copy. A wrapper that called reads.version
    // itself would end up calling itself without end.
    auto version = reads.version;
    auto project_versions = reads.project_versions;
    // Notes the moment a read is asked for, before the client waits for its pause and its turn.
    // The end of the test compares it with the moment the request arrives.
    const auto begin = [&](std::string path) {
        std::lock_guard lock(m);
        begun[path].push_back(clock->now());
    };
    // A file's check asks for its installed release first and for the project's releases second.
    // Counting up here and down at the end of the second read therefore counts files in flight,
    // not requests.
    reads.version = [&, version](std::string_view id) {
        const int now = ++active;
        // Raises peak to now if now is higher. When another thread changes peak first, the failed
        // exchange loads the new value into seen and the comparison runs again: with now at 2 and
        // peak just raised to 3, the loop ends and leaves 3 in place.
        for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
        begin("/v2/version/" + std::string(id));
        return version(id);
    };
    reads.project_versions = [&, project_versions](std::string_view id,
                                                   const instances::Instance& instance) {
        begin("/v2/project/" + std::string(id) + "/version");
        // The result is held in a variable so that the file counts as active until its second read
        // has finished. Were the first read to fail, the count would stay raised; the check for
        // info in each row rules that out.
        auto out = project_versions(id, instance);
        --active;
        return out;
    };

    // Two rounds of 256 files at two requests each make 1024 requests, more than three windows of
    // 300. The second round follows at once and so inherits a limiter that is already in use.
    for (int round = 0; round < 2; ++round) {
        auto rows = f.all(reads);
        ASSERT_TRUE(rows) << rows.error().message;
        ASSERT_EQ(rows->size(), static_cast<std::size_t>(kMods));
        // The error is dereferenced only when the assertion fails, which is when the row has no
        // info.
        for (const auto& row : *rows) ASSERT_TRUE(row.info) << row.file_name << ": " << *row.error;
    }
    // Counted by the catalog itself, so it does not depend on the limiter's own bookkeeping.
    EXPECT_EQ(f.catalog->rate_limited(), 0u);
    EXPECT_LE(peak.load(), 3);

    std::map<std::string, std::vector<base::Clock::Instant>> arrived;
    for (const auto& [path, at] : f.catalog->arrivals()) arrived[path].push_back(at);
    // The same number of paths on both sides shows that no request went out except through the two
    // wrapped reads.
    ASSERT_EQ(arrived.size(), begun.size());
    for (const auto& [path, times] : arrived) {
        ASSERT_EQ(times.size(), begun[path].size()) << path;
        // Each path is asked for once per round and the rounds do not overlap. The first start
        // therefore belongs to the first arrival and the second to the second. The gap has to be
        // at least the lookup pause, since that is spent between the call and the request.
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_GE(times[i] - begun[path][i], catalog::kCatalogLookupPause) << path;
    }
}

}  // namespace
