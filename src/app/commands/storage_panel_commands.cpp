#include "app/commands/storage_panel_commands.hpp"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/mod_apply.hpp"
#include "app/pack_sources.hpp"
#include "app/record_leftovers.hpp"
#include "backups/restore_journal.hpp"
#include "backups/snapshot_create.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "instances/data_move_rules.hpp"
#include "instances/environments.hpp"
#include "servers/loader_install/work_folder.hpp"
#include "storage/data_move.hpp"
#include "storage/storage_usage.hpp"

namespace varuno::app {

namespace {

constexpr bool kBlocking = true;

storage::VolumeQuery volume_query(const Core& core) {
    return [&core](const std::filesystem::path& path) { return core.volume_space(path); };
}

void append(std::vector<std::filesystem::path>& to, std::vector<std::filesystem::path> more) {
    std::ranges::move(more, std::back_inserter(to));
}

}  // namespace

storage::CleanupLeftovers cleanup_leftovers(Core& core, bool change_lock_held) {
    return [&core, change_lock_held] {
        std::vector<std::filesystem::path> found;
        // Swaps and snapshots make theirs under the change lock with the data protected: a
        // preview, which takes no lock, leaves them out while such work runs. The clean looks
        // again under the lock.
        if (change_lock_held || !core.protecting_data.load()) {
            append(found, backups::restore_leftovers(core.storage));
            append(found, backups::snapshot_staging_leftovers(core.storage));
            const auto discarding = core.discarding.copy();
            std::erase_if(found, [&](const auto& path) { return discarding.contains(path); });
        }
        append(found, mod_temporary_leftovers(core));
        append(found, resource_copy_leftovers(core));
        append(found, record_leftovers(core));
        append(found, servers::loader_install::abandoned_work_folders(core.storage));
        // Installations make their part files ahead of the transfers that fill them; the
        // start-up removal takes those it finds.
        const auto jobs = core.downloads->list_jobs();
        if (core.downloads->part_sweep()->ended() &&
            std::ranges::none_of(jobs, [](const downloads::Job& job) {
                return downloads::is_active_status(job.status);
            }))
            for (std::string_view folder : downloads::kGameFileFolders)
                append(found, downloads::empty_part_files(core.data_root() / folder));
        return found;
    };
}

Result<std::uint64_t> clean_storage_body(Core& core, std::string_view kind, bool confirmed,
                                         const std::optional<std::vector<storage::CleanupItem>>& selected) {
    // Held to the end, so the recheck and the deletion see the same state as no other change.
    std::lock_guard guard(core.guard_lock);
    VARUNO_TRY(hold, protect_idle_storage(core));
    return storage::clean_storage(core.storage, kind, confirmed, selected, pack_file_in_use(core),
                                  cleanup_leftovers(core, true));
}

Status migrate_storage_task(Core& core, AppHandle& app, const std::filesystem::path& app_data_dir,
                            std::string_view target) {
    std::lock_guard guard(core.guard_lock);
    VARUNO_TRY(hold, protect_idle_storage(core));
    auto sign_in = core.sign_in_lock->try_acquire();
    if (!sign_in) return fail(std::string(storage::kMigrationSignInMessage));
    // Ended jobs store their history rows on a writer of their own; the copy must hold them.
    core.downloads->flush_history();
    storage::MigrationProgressEmitter emitter(
        [&app](std::string payload) { app.emit(storage::kMigrationEvent, std::move(payload)); }, core.clock);
    const storage::MoveContext context{
        core.storage, volume_query(core),
        [&core](std::string_view step, const std::filesystem::path& subject) { core.at_step(step, subject); },
        instances::data_move_rules()};
    auto moved = storage::change_data_location(context, emitter, app_data_dir, target);
    // After a success the flag stays up until the restart: the old root must not change now.
    if (moved) hold.keep();
    return moved;
}

Status migrate_storage(Core& core, AppHandle& app, std::string_view target, bool confirmed) {
    if (!confirmed) return fail(std::string(storage::kMigrationNotConfirmedMessage));
    VARUNO_TRY(app_data_dir, app.app_data_dir());
    VARUNO_CHECK(migrate_storage_task(core, app, app_data_dir, target));
    return app.restart();
}

void register_storage_panel_commands(Dispatcher& d) {
    d.add(
        "storage_usage",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            return to_json_text(
                storage::storage_usage(core->storage, volume_query(*core), instances::stored_game_directories(core->storage)));
        },
        kBlocking);
    d.add(
        "storage_details",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(kind, c.args.text("kind"));
            VARUNO_TRY(details, storage::storage_details(core->storage, kind));
            return to_json_text(details);
        },
        kBlocking);
    // Main thread: it only hands a path to the desktop's opener.
    d.add("open_storage_folder", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(kind, c.args.text("kind"));
        VARUNO_CHECK(storage::open_storage_folder(
            core->storage, kind, [&core](const std::filesystem::path& path) { return core->open_path(path); }));
        return null_json();
    });
    d.add(
        "storage_cleanup_preview",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(kind, c.args.text("kind"));
            VARUNO_TRY(preview,
                       storage::storage_cleanup_preview(core->storage, kind, pack_file_in_use(*core),
                                                        cleanup_leftovers(*core, false)));
            return to_json_text(preview);
        },
        kBlocking);
    d.add(
        "clean_storage",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(kind, c.args.text("kind"));
            VARUNO_TRY(confirmed, c.args.flag("confirmed"));
            VARUNO_TRY(selected, c.args.optional_list<storage::CleanupItem>("selected"));
            VARUNO_TRY(freed, clean_storage_body(*core, kind, confirmed, selected));
            return to_json_text(freed);
        },
        kBlocking);
    d.add(
        "choose_storage_directory",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(picked, c.app().choose_folder(storage::kChooseFolderTitle));
            if (!picked) return to_json_text(std::optional<std::string>{});
            return to_json_text(std::optional<std::string>(storage::proposed_data_root(*picked)));
        },
        kBlocking);
    d.add(
        "migrate_storage",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(target, c.args.text("target"));
            VARUNO_TRY(confirmed, c.args.flag("confirmed"));
            VARUNO_CHECK(migrate_storage(*core, c.app(), target, confirmed));
            return null_json();
        },
        kBlocking);
}

}  // namespace varuno::app
