#include "app/mod_apply.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <mutex>

#include "app/backup_work.hpp"
#include "app/pack_checks.hpp"
#include "app/core.hpp"
#include "app/guards.hpp"
#include "app/mod_plans.hpp"
#include "app/prefetch.hpp"
#include "backups/mod_update_change.hpp"
#include "base/ascii.hpp"
#include "base/runtime.hpp"
#include "base/uuid.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "downloads/job_manager.hpp"
#include "downloads/job_ticker.hpp"
#include "downloads/prefetch.hpp"
#include "downloads/checkpoints.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/file_sha512.hpp"
#include "mods/mod_apply.hpp"
#include "mods/mod_cache.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_pins.hpp"
#include "mods/mods_folder.hpp"
#include "mods/packs/pack_config.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "resources/resource_install.hpp"
#include "storage/storage_cleanup.hpp"

namespace varuno::app {

namespace {

constexpr std::size_t kLocalChunk = 64 * 1024;

// Plans that replace or remove files, and every pack-level change, go through the protective
// snapshot; the rest is placed directly.
bool guarded_plan(const mods::ModPlan& plan) {
    return !plan.replacements.empty() || plan.action >= mods::ModAction::import;
}

bool is_catalog(const mods::Planned& entry) {
    return !entry.local_source.has_value();
}

Result<std::filesystem::path> staging_folder(const Core& core, std::string_view plan_id) {
    return platform::resolve_safe_path(core.data_root(),
                                       std::string(kModStagingFolder) + "/" + std::string(plan_id));
}

// The user's own JAR, hashed while it is copied, then linked into the staging folder.
Status fetch_local(const std::filesystem::path& staging, const mods::Planned& entry,
                   downloads::JobControl& control) {
    VARUNO_CHECK(platform::create_folders(staging));
    VARUNO_TRY(target, platform::resolve_safe_path(staging, entry.file_name));
    VARUNO_TRY(temporary,
               platform::resolve_safe_path(staging, ".local-" + platform::new_uuid_v4() + ".part"));
    VARUNO_CHECK(downloads::wait_if_paused(control));
    struct stat st {};
    if (::lstat(entry.local_source->c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != entry.bytes)
        return fail(std::string(sentence::local_jar_changed));
    auto copied = [&]() -> Status {
        VARUNO_TRY(in, platform::open_file(*entry.local_source, O_RDONLY | O_NOFOLLOW));
        VARUNO_TRY(out, platform::open_file(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666));
        platform::Hasher sha1(platform::HashKind::sha1);
        std::uint64_t total = 0;
        VARUNO_CHECK(
            platform::read_chunks(in.get(), kLocalChunk, [&](std::string_view chunk) -> Status {
                VARUNO_CHECK(downloads::wait_if_paused(control));
                total += chunk.size();
                control.done += chunk.size();
                if (total > entry.bytes) return fail(std::string(sentence::local_jar_grew));
                sha1.update(chunk);
                return platform::write_all(out.get(), chunk);
            }));
        if (total != entry.bytes || sha1.finish_hex() != entry.sha1)
            return fail(std::string(sentence::local_jar_differs));
        if (::fsync(out.get()) != 0) return fail_os();
        VARUNO_CHECK(out.close());
        return platform::link_or_copy_no_replace(temporary, target);
    }();
    (void)::unlink(temporary.c_str());
    return copied;
}

// A catalog file with a SHA-512 comes from the shared cache; it enters the cache only after its
// SHA-512 was checked, and an entry that no longer matches its name is dropped and fetched anew.
Status fetch_cached(Core& core, const std::filesystem::path& staging, const mods::Planned& entry,
                    downloads::JobControl& control) {
    VARUNO_TRY(target, platform::resolve_safe_path(staging, entry.file_name));
    VARUNO_TRY(cached, mods::mod_cache_path(core.data_root(), *entry.sha512));
    VARUNO_CHECK(platform::create_folders(cached.parent_path()));
    VARUNO_CHECK(platform::create_folders(staging));
    VARUNO_CHECK(downloads::wait_if_paused(control));
    struct stat st {};
    if (::lstat(cached.c_str(), &st) == 0) {
        auto whole = mods::check_file_state(cached, entry);
        if (whole && *whole) {
            control.done += entry.bytes;
            control.reused += entry.bytes;
            VARUNO_CHECK(downloads::wait_if_paused(control));
            VARUNO_CHECK(platform::copy_file_exclusive(cached, target));
            VARUNO_TRY(copy, mods::file_matches_record(target, entry.bytes, entry.sha1));
            if (!copy) return fail(std::string(sentence::cache_copy_mismatch));
            return {};
        }
        (void)::unlink(cached.c_str());
    }
    downloads::DownloadItem item{.url = entry.url,
                                 .path = target,
                                 .size = entry.bytes,
                                 .checksum = {downloads::ChecksumKind::sha1, entry.sha1}};
    // Synced with the plan's other files where the mods folder takes them.
    VARUNO_CHECK(downloads::download_file_unsynced(*core.web_client, item, control));
    VARUNO_CHECK(downloads::wait_if_paused(control));
    // Its size and SHA-1 were checked as it came; the SHA-512 is left.
    VARUNO_TRY(digest, mods::hash_file_sha512(target));
    if (digest.bytes != entry.bytes || !base::ascii_iequal(digest.hex, *entry.sha512))
        return fail(std::string(sentence::catalog_sha512_mismatch));
    // Another job may have filled the entry meanwhile: the one there stays.
    (void)platform::link_or_copy_no_replace(target, cached);
    return {};
}

Status fetch_entry(Core& core, const std::filesystem::path& staging, const mods::Planned& entry,
                   downloads::JobControl& control) {
    if (!is_catalog(entry)) return fetch_local(staging, entry, control);
    if (entry.sha512) return fetch_cached(core, staging, entry, control);
    VARUNO_TRY(target, platform::resolve_safe_path(staging, entry.file_name));
    VARUNO_CHECK(platform::create_folders(staging));
    downloads::DownloadItem item{.url = entry.url,
                                 .path = target,
                                 .size = entry.bytes,
                                 .checksum = {downloads::ChecksumKind::sha1, entry.sha1}};
    VARUNO_CHECK(downloads::wait_if_paused(control));
    VARUNO_CHECK(downloads::download_file_unsynced(*core.web_client, item, control));
    return {};
}

// A sync plan is applied only with its comparison; a repair plan only while the instance still
// carries the link it was reviewed against.
Status check_pack_plan(Core& core, const mods::ModPlan& plan) {
    if (plan.action == mods::ModAction::sync && !plan.comparison)
        return fail(std::string(sentence::no_pack_comparison));
    if (plan.action == mods::ModAction::repair)
        return verify_pack_link_unchanged(core, plan.instance_id, plan.reviewed_link.get());
    return {};
}

Status guarded_mod_apply(Core& core, const mods::ModPlan& plan,
                         const std::filesystem::path& staging, std::string_view job_id) {
    std::lock_guard lock(core.guard_lock);
    VARUNO_TRY(instance, instances::load_instance(core.storage, plan.instance_id));
    VARUNO_TRY(installed, mods::installed_mod_files(core.storage, plan.instance_id));
    VARUNO_CHECK(mods::apply_mod_pins(plan.action, installed, plan.mods, plan.replacements));
    VARUNO_CHECK(mods::refuse_shared_environment(core.storage, instance));
    VARUNO_TRY(revision, mods::mods_revision(core.storage, instance));
    if (revision != plan.revision) return fail(std::string(sentence::guarded_environment_changed));
    VARUNO_CHECK(check_pack_plan(core, plan));
    if (plan.comparison) VARUNO_CHECK(verify_comparison_snapshot(core, *plan.comparison));
    VARUNO_CHECK(mods::packs::reload_pack_configuration(plan.configuration, core.catalog_site));
    VARUNO_TRY(game_dir, instances::resolve_game_directory(core.storage, instance));
    VARUNO_CHECK(mods::packs::check_pack_file_changes(game_dir, plan.configuration));
    VARUNO_TRY(mods_folder, mods::resolve_mods_folder(core.storage, instance));
    VARUNO_CHECK(
        mods::check_fabric_mod_ids(mods_folder, instance.loader, installed, plan, staging));
    for (const auto& replaced : plan.replacements) {
        VARUNO_TRY(path, platform::resolve_safe_path(mods_folder, replaced.file_name));
        VARUNO_TRY(same, mods::file_matches_record(path, replaced.bytes, replaced.sha1));
        if (!same)
            return fail(replaced.title + std::string(backups::sentence::replaced_mod_changed));
    }
    downloads::JobManager& jobs = *core.downloads;
    const backups::BackupProgress progress = [&](std::uint64_t done, std::uint64_t total,
                                                 std::string_view text) {
        jobs.set_job_status(job_id, downloads::status::running, text, done, total);
    };
    VARUNO_CHECK(backups::protect_before_mod_update(backup_context(core), plan.instance_id,
                                                    backups::mod_protection_label(plan.action),
                                                    progress, plan, staging));
    return {};
}

void remove_staging(const Core& core, std::string_view plan_id) {
    if (!base::parse_uuid(plan_id)) return;
    auto folder = staging_folder(core, plan_id);
    if (!folder) return;
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
}

void mod_apply_task(const std::shared_ptr<Core>& core, const std::string& job_id,
                    const downloads::JobControlPtr& control, const mods::ModPlan& plan,
                    base::Hold hold) {
    downloads::JobTicker ticker(base::shared_runtime().workers().get_executor(), core->downloads,
                                job_id, downloads::kApplyTickInterval);
    downloads::TaskOutcome outcome;
    try {
        if (auto applied = run_mod_apply(*core, plan, job_id, *control); !applied)
            outcome = std::unexpected(downloads::TaskError(applied.error()));
    } catch (...) {
        outcome =
            std::unexpected(downloads::TaskError(Failure(std::string(sentence::mod_task_crashed))));
    }
    remove_staging(*core, plan.id);
    ticker.stop();
    core->downloads->finish_job(job_id, outcome);
    (void)hold;  // lowered as the task ends
}

void add_instance_notice(Core& core, const instances::Instance& instance, std::string_view text) {
    add_recovery_notice(core, instance.name + ": " + std::string(text));
}

}  // namespace

Result<std::string> install_mods_body(const std::shared_ptr<Core>& core, std::string_view plan_id,
                                      bool accepted, bool shared_accepted) {
    if (!accepted) return fail(std::string(sentence::mods_not_accepted));
    std::lock_guard lock(core->guard_lock);
    VARUNO_CHECK(ensure_storage_idle(*core));
    auto plan = find_mod_plan(*core, plan_id);
    if (!plan) return fail(std::string(sentence::mod_plan_expired));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         core->clock->system_now().time_since_epoch())
                         .count();
    if (!mods::mod_plan_fresh(*plan, now)) return fail(std::string(sentence::mod_plan_expired));
    return start_mod_apply(core, std::move(*plan), shared_accepted);
}

Result<std::string> start_mod_apply(const std::shared_ptr<Core>& core, mods::ModPlan plan,
                                    bool shared_accepted) {
    VARUNO_TRY(instance, instances::load_instance(core->storage, plan.instance_id));
    // A change a killed process left half done is settled first; one that cannot be keeps the
    // instance from every new change.
    VARUNO_CHECK(recover_mod_install(*core, plan.instance_id));
    VARUNO_TRY(installed, mods::installed_mod_files(core->storage, plan.instance_id));
    VARUNO_CHECK(mods::apply_mod_pins(plan.action, installed, plan.mods, plan.replacements));
    if (guarded_plan(plan)) VARUNO_CHECK(mods::refuse_shared_environment(core->storage, instance));
    VARUNO_CHECK(check_pack_plan(*core, plan));
    bool shared = plan.shared;
    if (!shared) {
        VARUNO_TRY(now_shared, mods::is_mods_folder_shared(core->storage, instance));
        shared = now_shared;
    }
    if (shared && !shared_accepted) return fail(std::string(sentence::shared_mods_consent));
    VARUNO_TRY(revision, mods::mods_revision(core->storage, instance));
    if (revision != plan.revision) return fail(std::string(sentence::apply_environment_changed));
    VARUNO_TRY(created, core->downloads->create_job(
                            std::string(downloads::key_prefix::mods) + plan.instance_id,
                            mods::mod_job_subject(plan)));
    core->protecting_data.raise();
    auto hold = std::make_shared<base::Hold>(core->protecting_data);
    base::shared_runtime().spawn_blocking(
        [core, id = created.id, control = created.control, plan = std::move(plan), hold]() mutable {
            mod_apply_task(core, id, control, plan, std::move(*hold));
        });
    return created.id;
}

Status run_mod_apply(Core& core, const mods::ModPlan& plan, std::string_view job_id,
                     downloads::JobControl& control) {
    VARUNO_TRY(staging, staging_folder(core, plan.id));
    downloads::JobManager& jobs = *core.downloads;
    std::uint64_t total = 0;
    for (const auto& entry : plan.mods)
        if (!entry.already_installed) total += entry.bytes;
    const bool local = plan.action == mods::ModAction::local;
    jobs.set_job_running(job_id, downloads::phase::downloads,
                         local ? message::preparing_local : message::preparing_catalog);
    jobs.set_job_status(job_id, downloads::status::running,
                        local ? message::copying_local : message::downloading_catalog, 0, total);
    std::vector<const mods::Planned*> fetches;
    for (const auto& entry : plan.mods)
        if (!entry.already_installed) fetches.push_back(&entry);
    // Between two catalog files the user may fetch another instance's game files.
    const auto catalog_files =
        std::ranges::count_if(fetches, [](auto* e) { return is_catalog(*e); });
    auto slot = downloads::claim_prefetch_slot(core.downloads, std::string(job_id),
                                               plan.instance_id, catalog_files >= 2);
    for (std::size_t i = 0; i < fetches.size(); ++i) {
        VARUNO_CHECK(fetch_entry(core, staging, *fetches[i], control));
        VARUNO_CHECK(downloads::start_prefetch_job(
            *slot, control, i + 1 == fetches.size(),
            [&](const std::string& instance_id, const std::string& child_id,
                const downloads::JobControlPtr& child) {
                return run_prefetch(core, instance_id, child_id, child, control);
            }));
    }
    downloads::clear_prefetch_slot(*slot);
    VARUNO_CHECK(downloads::wait_if_paused(control));

    if (guarded_plan(plan)) {
        jobs.set_job_running(job_id, downloads::phase::mods_apply, message::applying_guarded);
        return guarded_mod_apply(core, plan, staging, job_id);
    }
    jobs.set_job_running(job_id, downloads::phase::mods_apply, message::applying_direct);
    VARUNO_TRY(warning, mods::apply_mod_plan(
                            core.storage, plan, staging,
                            [&core](std::string_view step, const std::filesystem::path& subject) {
                                core.at_step(step, subject);
                            }));
    if (warning) core.notice_tx.send("notice:" + *warning);
    return {};
}

Status recover_mod_install(Core& core, std::string_view instance_id) {
    return mods::recover_mod_install(core.storage, instance_id);
}

Status recover_mod_installs(Core& core) {
    VARUNO_TRY(stored, instances::list_instances(core.storage));
    const instances::InstanceIndex listed(stored);
    for (const auto& instance : stored)
        if (auto recovered = mods::recover_mod_install(core.storage, instance, listed); !recovered)
            add_instance_notice(core, instance, recovered.error().message);
    return {};
}

namespace {

constexpr std::string_view kResourceStagingName = "resources";

struct BusyRoads {
    bool mods = false;
    bool resources = false;
};

BusyRoads busy_roads(Core& core) {
    BusyRoads busy;
    for (const auto& job : core.downloads->list_jobs()) {
        if (!downloads::is_active_status(job.status)) continue;
        busy.mods |= job.instance_id.starts_with(downloads::key_prefix::mods);
        busy.resources |= job.instance_id.starts_with(downloads::key_prefix::resources);
    }
    return busy;
}

// What `in_instance` finds in each stored instance's folders, the instances read once and
// their shares followed through that one list; nothing while `busy`.
template <typename Find>
std::vector<std::filesystem::path> instance_leftovers(Core& core, bool busy, Find in_instance) {
    std::vector<std::filesystem::path> found;
    if (busy) return found;
    auto stored = instances::list_instances(core.storage);
    if (!stored) return found;
    const instances::InstanceIndex listed(*stored);
    for (const auto& instance : *stored) in_instance(instance, listed, found);
    return found;
}

}  // namespace

std::vector<std::filesystem::path> mod_temporary_leftovers(Core& core) {
    return instance_leftovers(
        core, busy_roads(core).mods, [&](const auto& instance, const auto& listed, auto& found) {
            if (auto folder = mods::resolve_mods_folder(core.storage, instance, listed))
                std::ranges::move(mods::placed_temporaries(*folder), std::back_inserter(found));
        });
}

std::vector<std::filesystem::path> resource_copy_leftovers(Core& core) {
    return instance_leftovers(
        core, busy_roads(core).resources, [&](const auto& instance, const auto& listed, auto& found) {
            for (std::string_view kind : {resources::kResourcePacks, resources::kShaderPacks})
                if (auto folder =
                        resources::listed_resource_folder(core.storage, instance, kind, listed))
                    std::ranges::move(resources::pending_copies(*folder), std::back_inserter(found));
        });
}

void remove_mod_apply_leftovers(Core& core) {
    // No job runs yet: every plan's staging folder (mods and resources) is a leftover.
    if (auto downloads = platform::resolve_safe_path(core.data_root(), "downloads")) {
        if (auto staging = storage::staging_leftovers(*downloads)) {
            for (const auto& name : *staging) {
                std::error_code ignored;
                std::filesystem::remove_all(*downloads / name, ignored);
            }
        }
        // The resources parent too once empty: not after each job, where it would race the next
        // job creating its folder there.
        ::rmdir((*downloads / kResourceStagingName).c_str());
    }
    // Mod and resource folders may be shared: only while no job of their kind runs.
    for (const auto& file : mod_temporary_leftovers(core)) (void)platform::remove_plain_file(file);
    for (const auto& copy : resource_copy_leftovers(core)) (void)platform::remove_plain_file(copy);
}

}  // namespace varuno::app
