// Applying reviewed mod plans through the dispatcher against the fake catalog: the job's road
// through the shared mod cache, the command's refusals, the user's own JARs, the recovery that
// blocks only its own instance, and updates deferred until the game exits.
#include "app/mod_apply.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/core.hpp"
#include "app/deferred_updates.hpp"
#include "app/guards.hpp"
#include "app/run_neighbours.hpp"
#include "app/mod_plans.hpp"
#include "backups/snapshot_list.hpp"
#include "downloads/job.hpp"
#include "fakes/fake_catalog.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_apply.hpp"
#include "mods/mod_cache.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "storage/storage_cleanup.hpp"
#include "support/mods_instance.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

fakes::WorldVersion release(std::string id, std::string project,
                            std::vector<fakes::WorldDependency> dependencies = {}) {
    return {.id = id,
            .project_id = std::move(project),
            .files = {{.filename = id + ".jar"}},
            .dependencies = std::move(dependencies)};
}

fakes::CatalogWorld world() {
    return {.versions = {release("VM", "PM", {{.project_id = "PD1"}, {.project_id = "PD2"}}),
                         release("VD1", "PD1"), release("VD2", "PD2"), release("VM2", "PM")}};
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct ModApply : vt::ModsInstance {
    fakes::FakeCatalog catalog{https, world()};

    mods::Planned planned(const std::string& version) {
        const auto served = catalog.file(version, version + ".jar");
        mods::Planned p;
        p.project_id = "P" + version.substr(1);
        p.version_id = version;
        p.title = version;
        p.version = "1.0.0";
        p.file_name = version + ".jar";
        p.url = served.url;
        p.sha1 = served.sha1;
        p.sha512 = served.sha512;
        p.bytes = served.bytes.size();
        return p;
    }

    // A reviewed plan of `instance_id`, registered in the plan store as a planner would.
    mods::ModPlan reviewed(const std::string& instance_id, std::vector<mods::Planned> files,
                           mods::ModAction action = mods::ModAction::install) {
        mods::ModPlan plan;
        plan.action = action;
        plan.id = platform_uuid();
        plan.instance_id = instance_id;
        plan.mods = std::move(files);
        auto stored = instances::load_instance(core->storage, instance_id).value();
        plan.revision = mods::mods_revision(core->storage, stored).value();
        plan.created = unix_now();
        return plan;
    }
    std::string platform_uuid() {
        static int n = 0;
        return fmt::format("aaaaaaaa-0000-4000-8000-{:012}", ++n);
    }
    std::string registered(mods::ModPlan plan) {
        return app::inspect_mods_for_change(*core, std::move(plan)).value().id;
    }

    downloads::Job finished(const std::string& job) {
        for (;;) {
            auto found = core->downloads->find_job(job);
            if (found && !downloads::is_active_status(found->status) &&
                !core->protecting_data.load())
                return *found;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    instances::Instance second_instance() {
        instances::Instance other = instance;
        other.id = "00000000-0000-4000-8000-000000000002";
        other.name = "J";
        EXPECT_TRUE(instances::upsert_instance(core->storage, other));
        fs::create_directories(mods::resolve_mods_folder(core->storage, other).value());
        return other;
    }
};

TEST_F(ModApply, ACatalogModWithTwoDependenciesReachesTheModsFolderThroughTheCache) {
    auto plan = reviewed(instance.id, {planned("VM"), planned("VD1"), planned("VD2")});
    plan.dependency_ids = {"PD1", "PD2"};
    const auto id = registered(plan);
    auto events = core->downloads->subscribe();
    const auto job =
        ok("install_mods", {{"planId", id}, {"accepted", true}, {"sharedAccepted", false}})
            .get<std::string>();
    std::vector<std::string> phases = {"queued"};
    for (;;) {
        auto got = events.recv_for(std::chrono::seconds(60));
        ASSERT_EQ(got.status, base::RecvStatus::value);
        if (got.value->id != job) continue;
        if (phases.back() != got.value->phase) phases.push_back(got.value->phase);
        if (!downloads::is_active_status(got.value->status)) break;
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"queued", "downloads", "mods_apply"}));
    const auto done = finished(job);
    EXPECT_EQ(done.status, "completed") << done.message;
    EXPECT_EQ(done.instance_id, "mods:" + instance.id);
    for (const auto* name : {"VM.jar", "VD1.jar", "VD2.jar"})
        EXPECT_EQ(vt::read_file(folder / name),
                  catalog.file(fs::path(name).stem().string(), name).bytes);
    const auto journal = mods::read_mods_journal(folder).value();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_FALSE(journal[0].automatic_dependency);
    EXPECT_TRUE(journal[1].automatic_dependency && journal[2].automatic_dependency);
    EXPECT_FALSE(fs::exists(core->data_root() / "downloads/mods" / id));

    // The same plan again: the folder changed.
    EXPECT_EQ(
        refusal("install_mods", {{"planId", id}, {"accepted", true}, {"sharedAccepted", false}}),
        app::sentence::apply_environment_changed);

    // Another instance's install of the same file comes from the cache.
    const auto other = second_instance();
    const auto served = catalog.file("VD1", "VD1.jar");
    const auto before = https.requests(served.url).size();
    const auto second =
        ok("install_mods", {{"planId", registered(reviewed(other.id, {planned("VD1")}))},
                            {"accepted", true},
                            {"sharedAccepted", false}})
            .get<std::string>();
    const auto reused = finished(second);
    EXPECT_EQ(reused.status, "completed") << reused.message;
    EXPECT_NE(reused.message.find("설치 완료 · 모드 캐시 "), std::string::npos) << reused.message;
    EXPECT_EQ(https.requests(served.url).size(), before);
    EXPECT_EQ(vt::read_file(mods::resolve_mods_folder(core->storage, other).value() / "VD1.jar"),
              served.bytes);
}

// An entry that does not hold what its name says is never served: it is fetched again.
TEST_F(ModApply, ACacheEntryThatDoesNotMatchItsNameIsReplacedByAVerifiedDownload) {
    const auto file = planned("VD1");
    const auto cached = mods::mod_cache_path(core->data_root(), *file.sha512).value();
    vt::write_file(cached, std::string(file.bytes, 'x'));
    const auto job = ok("install_mods", {{"planId", registered(reviewed(instance.id, {file}))},
                                         {"accepted", true},
                                         {"sharedAccepted", false}})
                         .get<std::string>();
    EXPECT_EQ(finished(job).status, "completed");
    EXPECT_EQ(vt::read_file(cached), catalog.file("VD1", "VD1.jar").bytes);
    EXPECT_EQ(vt::read_file(folder / "VD1.jar"), catalog.file("VD1", "VD1.jar").bytes);
}

// A file that does not have the SHA-512 the catalog gave never enters the cache under it: it
// would be refused at every later placement.
TEST_F(ModApply, AFileWhoseSha512DiffersNeverEntersTheCache) {
    auto file = planned("VD1");
    file.sha512 = std::string(128, 'a');
    const auto job = ok("install_mods", {{"planId", registered(reviewed(instance.id, {file}))},
                                         {"accepted", true},
                                         {"sharedAccepted", false}})
                         .get<std::string>();
    const auto done = finished(job);
    EXPECT_EQ(done.status, "failed");
    EXPECT_EQ(done.message, app::sentence::catalog_sha512_mismatch);
    EXPECT_FALSE(fs::exists(mods::mod_cache_path(core->data_root(), *file.sha512).value()));
    EXPECT_FALSE(fs::exists(folder / "VD1.jar"));
}

// While the files come, the slot for another instance's game files is open, and a cancel ends
// the job with the mods folder untouched.
TEST_F(ModApply, DownloadsOfferThePrefetchSlotAndACancelLeavesTheFolderUntouched) {
    const auto first = planned("VD1");
    https.quirk_next(first.url, {.stall_after = 1});
    const auto job =
        ok("install_mods", {{"planId", registered(reviewed(instance.id, {first, planned("VD2")}))},
                            {"accepted", true},
                            {"sharedAccepted", false}})
            .get<std::string>();
    ASSERT_TRUE(https.wait_stalled(1));
    const auto slot = core->downloads->prefetch_slot();
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->parent, job);
    ASSERT_TRUE(core->downloads->control_job_body(job, "cancel"));
    https.release_stalls();
    EXPECT_EQ(finished(job).status, "cancelled");
    EXPECT_FALSE(core->downloads->prefetch_slot().has_value());
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ModApply, TheCommandRefusesWithoutChangingAnything) {
    auto stale = reviewed(instance.id, {planned("VM")});
    const auto fresh_id = registered(stale);
    stale.id = platform_uuid();
    stale.created = unix_now() - 301;
    const auto old_id = registered(stale);
    const std::vector<std::pair<json, std::string_view>> cases{
        {{{"planId", fresh_id}, {"accepted", false}, {"sharedAccepted", false}},
         app::sentence::mods_not_accepted},
        {{{"planId", "nothing"}, {"accepted", true}, {"sharedAccepted", false}},
         app::sentence::mod_plan_expired},
        {{{"planId", old_id}, {"accepted", true}, {"sharedAccepted", false}},
         app::sentence::mod_plan_expired},
    };
    for (const auto& [args, sentence] : cases)
        EXPECT_EQ(refusal("install_mods", args), sentence) << args;
    auto shared = reviewed(instance.id, {planned("VM")});
    shared.shared = true;
    EXPECT_EQ(
        refusal("install_mods",
                {{"planId", registered(shared)}, {"accepted", true}, {"sharedAccepted", false}}),
        app::sentence::shared_mods_consent);
    EXPECT_TRUE(core->downloads->list_jobs().empty());
    EXPECT_FALSE(fs::exists(folder / "VM.jar"));
}

// The user's own JAR is caught three ways: by its metadata, by its size while it is copied, by
// its SHA-1 at the end.
TEST_F(ModApply, ALocalJarThatChangedIsRefusedWithItsSentence) {
    const auto jar = fakes::build_jar({{"x", "local"}});
    const fs::path source = dir / "local.jar";
    vt::write_file(source, jar.bytes);
    mods::Planned file;
    file.file_name = "local.jar";
    file.title = "local";
    file.sha1 = jar.sha1;
    file.bytes = jar.bytes.size();
    file.local_source = source;
    struct Case {
        std::string name;
        std::function<void(mods::Planned&)> change;
        std::string_view sentence;
    };
    const std::vector<Case> cases{
        {"size", [&](mods::Planned& p) { p.bytes += 1; }, app::sentence::local_jar_changed},
        // A file that says it is empty and then gives bytes.
        {"grows", [&](mods::Planned& p) { p.bytes = 0, p.local_source = "/proc/self/status"; },
         app::sentence::local_jar_grew},
        {"content", [&](mods::Planned& p) { p.sha1 = std::string(40, '0'); },
         app::sentence::local_jar_differs},
    };
    for (const auto& c : cases) {
        auto p = file;
        c.change(p);
        auto plan = reviewed(instance.id, {p}, mods::ModAction::local);
        auto created = core->downloads->create_job("mods:" + instance.id).value();
        auto applied = app::run_mod_apply(*core, plan, created.id, *created.control);
        core->downloads->finish_job(created.id, applied);
        ASSERT_FALSE(applied) << c.name;
        EXPECT_EQ(applied.error().message, c.sentence) << c.name;
        EXPECT_FALSE(fs::exists(folder / "local.jar")) << c.name;
    }
    auto plan = reviewed(instance.id, {file}, mods::ModAction::local);
    const auto job =
        ok("install_mods",
           {{"planId", registered(plan)}, {"accepted", true}, {"sharedAccepted", false}})
            .get<std::string>();
    EXPECT_EQ(finished(job).status, "completed");
    EXPECT_EQ(vt::read_file(folder / "local.jar"), jar.bytes);
}

// A damaged record keeps its own instance from changes and launches, with a notice; the launcher
// starts and the other instances go on.
TEST_F(ModApply, ADamagedRecordBlocksOnlyItsOwnInstance) {
    const auto other = second_instance();
    const auto other_folder = mods::resolve_mods_folder(core->storage, other).value();
    // The other instance was killed half way: its record is recovered at the start.
    vt::write_file(other_folder / "VD1.jar", catalog.file("VD1", "VD1.jar").bytes);
    mods::Pending pending{
        .instance_id = other.id, .files = {planned("VD1")}, .before = std::nullopt, .after = "[]"};
    vt::write_file(mods::pending_journal_path(core->storage, other.id).value(),
                   record::write(pending));
    vt::write_file(mods::pending_journal_path(core->storage, instance.id).value(), "{\"broken\"");
    vt::write_file(folder / "mine.jar", "mine");
    vt::write_file(other_folder / "theirs.jar", "theirs");

    dispatcher.set_core(nullptr);
    vt::release_and_wait(core);
    auto restarted = app::Core::create(dir / "root", {.http = https.client_options()});
    ASSERT_TRUE(restarted) << restarted.error().message;
    core = *restarted;
    dispatcher.set_core(core);
    const auto notices = core->recovery_notices.copy();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("I: ")) << notices[0];
    EXPECT_FALSE(fs::exists(other_folder / "VD1.jar"));
    EXPECT_FALSE(fs::exists(mods::pending_journal_path(core->storage, other.id).value()));

    const auto sentence = notices[0].substr(3);
    EXPECT_EQ(
        refusal("toggle_mod", {{"id", instance.id}, {"fileName", "mine.jar"}, {"enabled", false}}),
        sentence);
    EXPECT_EQ(refusal("install_instance", {{"id", instance.id}, {"launch", true}}), sentence);
    EXPECT_EQ(
        refusal("install_mods", {{"planId", registered(reviewed(instance.id, {planned("VM")}))},
                                 {"accepted", true},
                                 {"sharedAccepted", false}}),
        sentence);
    ok("toggle_mod", {{"id", other.id}, {"fileName", "theirs.jar"}, {"enabled", false}});
    EXPECT_TRUE(fs::exists(other_folder / "theirs.jar.disabled"));
}

// Among many instances, a change killed half way in an instance that shares another's mods
// folder is settled at the start in that folder, the share followed through the one listing.
TEST_F(ModApply, AKilledChangeThroughAShareIsSettledAtTheStartAmongManyInstances) {
    for (int n = 10; n < 40; ++n) {
        instances::Instance other = instance;
        other.id = fmt::format("00000000-0000-4000-8000-{:012}", n);
        ASSERT_TRUE(instances::upsert_instance(core->storage, other));
    }
    instances::Instance sharer = instance;
    sharer.id = "00000000-0000-4000-8000-000000000050";
    sharer.environment.shares = {{.folder = "mods", .source_instance_id = instance.id}};
    sharer.environment.acknowledged = true;
    ASSERT_TRUE(instances::upsert_instance(core->storage, sharer));
    ASSERT_EQ(mods::resolve_mods_folder(core->storage, sharer).value(), folder);
    vt::write_file(folder / "VD1.jar", catalog.file("VD1", "VD1.jar").bytes);
    const mods::Pending pending{
        .instance_id = sharer.id, .files = {planned("VD1")}, .before = std::nullopt, .after = "[]"};
    const auto record = mods::pending_journal_path(core->storage, sharer.id).value();
    vt::write_file((fs::create_directories(record.parent_path()), record), record::write(pending));
    vt::write_file(folder / "mine.jar", "mine");

    dispatcher.set_core(nullptr);
    vt::release_and_wait(core);
    core = app::Core::create(dir / "root", {.http = https.client_options()}).value();
    dispatcher.set_core(core);
    EXPECT_TRUE(core->recovery_notices.copy().empty());
    EXPECT_FALSE(fs::exists(folder / "VD1.jar"));
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(fs::exists(folder / "mine.jar"));
}

// An update reserved while the game runs: one installed mod and its newer release.
struct Deferred : ModApply {
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    mods::Installed old_entry;

    void SetUp() override {
        ModApply::SetUp();
        core->clock = clock;
        clock->set_system_time(std::chrono::system_clock::now());
        const auto served = catalog.file("VM", "VM.jar");
        vt::write_file(folder / "VM.jar", served.bytes);
        old_entry = mods::manual_install("VM.jar", served.bytes.size());
        old_entry.project_id = "PM";
        old_entry.version_id = "VM";
        old_entry.title = "M";
        old_entry.sha1 = served.sha1;
        vt::write_file(folder / std::string(mods::kJournalFileName),
                       mods::write_mods_journal({old_entry}));
    }
    // The reviewed update of the installed mod to its newer release.
    std::string registered_update() {
        auto plan = reviewed(instance.id, {planned("VM2")}, mods::ModAction::update);
        plan.created =
            std::chrono::duration_cast<std::chrono::seconds>(clock->system_now().time_since_epoch())
                .count();
        plan.replacements = {old_entry};
        return registered(plan);
    }
    std::string reserve(std::vector<std::string> runs) {
        {
            std::lock_guard lock(core->running_games.mutex);
            for (const auto& run : runs) core->running_games.value[run] = instance.id;
        }
        const auto id = registered_update();
        EXPECT_EQ(ok("defer_mod_update", {{"planId", id}, {"accepted", true}}), json(nullptr));
        return id;
    }
    app::DeferredUpdate shown() {
        const auto listed = app::snapshot_deferred_updates(*core);
        EXPECT_EQ(listed.size(), 1u);
        return listed.empty() ? app::DeferredUpdate{} : listed.front();
    }
    // The job the released reservation started, once it has ended.
    downloads::Job applied() {
        for (;;) {
            for (const auto& job : core->downloads->list_jobs())
                if (job.instance_id == "mods:" + instance.id) return finished(job.id);
            if (!app::snapshot_deferred_updates(*core).empty() && shown().error) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

TEST_F(Deferred, AppliedAfterTheAwaitedRunsExitNormally) {
    const auto id = reserve({"run-1", "run-2"});
    EXPECT_EQ(shown().games, 2u);
    EXPECT_EQ(shown().count, 1u);
    // A reserved plan is no longer installed directly.
    EXPECT_FALSE(app::find_mod_plan(*core, id).has_value());
    app::run_deferred_updates(core, "run-1", true);
    EXPECT_EQ(shown().games, 1u);
    app::run_deferred_updates(core, "run-2", true);
    const auto job = applied();
    EXPECT_EQ(job.status, "completed") << job.message;
    EXPECT_TRUE(app::snapshot_deferred_updates(*core).empty());
    EXPECT_FALSE(fs::exists(folder / "VM.jar"));
    EXPECT_EQ(vt::read_file(folder / "VM2.jar"), catalog.file("VM2", "VM2.jar").bytes);
    const auto journal = mods::read_mods_journal(folder).value();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].file_name, "VM2.jar");
    // The change went through a protective snapshot.
    const auto snapshots = backups::list_snapshots(core->storage, "instance", instance.id).value();
    ASSERT_EQ(snapshots.summaries.size(), 1u);
    EXPECT_EQ(snapshots.summaries[0].description, "모드 업데이트 전 자동 보호");
}

TEST_F(Deferred, HeldAfterAnAbnormalExitAndCancelledOnRequest) {
    const auto id = reserve({"run-1"});
    app::run_deferred_updates(core, "run-1", false);
    EXPECT_EQ(shown().error, app::kDeferredUpdateSkipped);
    EXPECT_TRUE(fs::exists(folder / "VM.jar"));
    EXPECT_EQ(ok("cancel_deferred_update", {{"planId", id}}), json(nullptr));
    EXPECT_TRUE(app::snapshot_deferred_updates(*core).empty());
    EXPECT_EQ(refusal("cancel_deferred_update", {{"planId", id}}), app::sentence::reservation_gone);
}

// The window's thread never waits for the change lock: it answers at once.
TEST_F(Deferred, CancelDoesNotWaitForTheChangeLock) {
    const auto id = reserve({"run-1"});
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard lock(core->guard_lock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    EXPECT_EQ(refusal("cancel_deferred_update", {{"planId", id}}), app::sentence::protection);
    release.set_value();
    holder.join();
    EXPECT_EQ(ok("cancel_deferred_update", {{"planId", id}}), json(nullptr));
}

TEST_F(Deferred, HeldWhenADayHasPassed) {
    reserve({"run-1"});
    clock->advance(app::kReservationLifetime);
    app::run_deferred_updates(core, "run-1", true);
    EXPECT_EQ(applied().id, "");
    EXPECT_EQ(shown().error, std::string(app::sentence::reservation_expired));
    EXPECT_TRUE(fs::exists(folder / "VM.jar"));
    EXPECT_TRUE(core->downloads->list_jobs().empty());
}

TEST_F(Deferred, RefusedWhenNoGameRuns) {
    const auto id = registered_update();
    EXPECT_EQ(refusal("defer_mod_update", {{"planId", id}, {"accepted", false}}),
              app::sentence::defer_not_accepted);
    EXPECT_EQ(refusal("defer_mod_update", {{"planId", id}, {"accepted", true}}),
              app::sentence::game_already_ended);
    EXPECT_TRUE(app::find_mod_plan(*core, id).has_value());
}

}  // namespace

namespace {

// What a killed job left goes at the next start: its staging folder, and the temporary files of
// the mods folder; anything else there stays.
TEST_F(ModApply, LeftoversOfAKilledApplyAreRemovedAtTheNextStart) {
    const auto staging = core->data_root() / "downloads/mods/aaaaaaaa-0000-4000-8000-0000000000ff";
    vt::write_file((fs::create_directories(staging), staging / "VM.jar"), "half");
    const auto resource = core->data_root() / "downloads/resources/aaaaaaaa-0000-4000-8000-0000000000fd";
    vt::write_file((fs::create_directories(resource), resource / "pack.zip"), "half");
    const auto other = core->data_root() / "downloads/resources/not-a-plan";
    fs::create_directories(other);
    const auto temporary = folder / ".varuno-0b8f7c2e-4a31-4f0e-9d1c-2e5b6a7c8d9e.part";
    vt::write_file(temporary, "half");
    vt::write_file(folder / "mine.jar", "mine");
    dispatcher.set_core(nullptr);
    vt::release_and_wait(core);
    core = app::Core::create(dir / "root", {.http = https.client_options()}).value();
    dispatcher.set_core(core);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(resource));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(folder / "mine.jar"));
    EXPECT_TRUE(core->recovery_notices.copy().empty());
}

// Until then storage cleanup counts them as temporary files and may remove them.
TEST_F(ModApply, StorageCleanupCountsAStagingFolderLeftBehind) {
    const auto staging = core->data_root() / "downloads/mods/aaaaaaaa-0000-4000-8000-0000000000fe";
    fs::create_directories(staging);
    vt::write_file(staging / "VM.jar", "half");
    fs::create_directories(core->data_root() / "downloads/mods/not-a-plan");
    const auto preview = storage::storage_cleanup_preview(core->storage, "temporary").value();
    ASSERT_EQ(preview.items.size(), 1u);
    EXPECT_EQ(preview.items[0].name, "mods/aaaaaaaa-0000-4000-8000-0000000000fe");
    EXPECT_EQ(preview.items[0].bytes, 4u);
    EXPECT_EQ(storage::clean_storage(core->storage, "temporary", true, std::nullopt).value(), 4u);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_TRUE(fs::exists(core->data_root() / "downloads/mods/not-a-plan"));
}

}  // namespace
