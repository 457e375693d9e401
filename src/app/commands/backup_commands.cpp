#include "app/commands/backup_commands.hpp"

#include "app/backup_work.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "backups/backup_target.hpp"
#include "backups/restore.hpp"
#include "backups/restore_journal.hpp"
#include "backups/snapshot_create.hpp"
#include "backups/snapshot_list.hpp"
#include "platform/safe_path.hpp"

namespace varuno::app {

namespace {

constexpr bool kBlocking = true;

backups::BackupProgress progress_events(AppHandle& app, std::string_view kind,
                                        std::string_view id) {
    return [&app, kind = std::string(kind), id = std::string(id)](
               std::uint64_t completed, std::uint64_t total, std::string_view message) {
        app.emit(backups::kBackupEvent, record::write(backups::ProgressEvent{
                                            kind, id, completed, total, std::string(message)}));
    };
}

// The members the page sends to name one snapshot of one target, with the user's consent.
struct SnapshotCall {
    std::string kind;
    std::string id;
    std::string backup_id;
    bool confirmed = false;
};

Result<SnapshotCall> read_snapshot_call(const CommandContext& c) {
    VARUNO_TRY(kind, c.args.text("kind"));
    VARUNO_TRY(id, c.args.text("id"));
    VARUNO_TRY(backup_id, c.args.text("backupId"));
    VARUNO_TRY(confirmed, c.args.flag("confirmed"));
    return SnapshotCall{std::move(kind), std::move(id), std::move(backup_id), confirmed};
}

}  // namespace

Result<backups::Summary> create_backup_body(Core& core, AppHandle& app, std::string_view kind,
                                            std::string_view id, std::string_view description) {
    std::lock_guard lock(core.guard_lock);
    VARUNO_TRY(protection, protect_idle_storage(core));
    const auto context = backup_context(core);
    VARUNO_CHECK(backups::recover_target_restores(context, kind, id));
    return with_full_disk_told(
        core, backups::create_snapshot(
                  context, {std::string(kind), std::string(id), std::string(description), false},
                  progress_events(app, kind, id)));
}

Status remove_backup_body(Core& core, std::string_view kind, std::string_view id,
                          std::string_view backup_id, bool confirmed) {
    std::lock_guard lock(core.guard_lock);
    VARUNO_TRY(protection, protect_idle_storage(core));
    if (!confirmed) return fail(std::string(backups::sentence::confirm_removal));
    return backups::archive_snapshot(core.storage, kind, id, backup_id);
}

Result<std::string> restore_backup_body(Core& core, AppHandle& app, std::string_view kind,
                                        std::string_view id, std::string_view backup_id,
                                        bool confirmed, bool offline_accepted) {
    if (!confirmed) return fail(std::string(backups::sentence::confirm_restore));
    const auto context = backup_context(core);
    std::unique_lock lock(core.guard_lock);
    auto done = [&]() -> Result<backups::RestoreDone> {
        VARUNO_TRY(protection, protect_idle_storage(core));
        auto restored = backups::restore_snapshot(
            context, {std::string(kind), std::string(id), std::string(backup_id), offline_accepted},
            progress_events(app, kind, id));
        // No journal names the old tree any more; storage cleanup leaves it to this removal, and
        // what a kill leaves goes at the next start. Named while the data is still protected, so
        // a preview never sees it unowned.
        if (restored) {
            std::lock_guard held(core.discarding.mutex);
            core.discarding.value.insert(restored->discarded.begin(), restored->discarded.end());
        }
        return restored;
    }();
    if (!done) return std::unexpected(told_full_disk(core, done.error()));
    lock.unlock();
    for (const auto& path : done->discarded) {
        backups::discard_tree(context, path);
        std::lock_guard held(core.discarding.mutex);
        core.discarding.value.erase(path);
    }
    return done->protection_id;
}

Result<backups::AutomaticStatus> automatic_backup_status_body(Core& core, std::string_view kind,
                                                              std::string_view id) {
    VARUNO_CHECK(backups::load_backup_entity(core.storage, kind, id));
    return backups::load_backup_status(core.storage, kind, id);
}

Result<backups::AutomaticStatus> save_backup_policy(Core& core, std::string_view kind,
                                                    std::string_view id,
                                                    const backups::Policy& policy, bool confirmed) {
    VARUNO_CHECK(backups::check_policy_range(policy));
    if (policy.enabled && !confirmed)
        return fail(std::string(backups::sentence::confirm_automatic));
    std::lock_guard lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_CHECK(backups::load_backup_entity(core.storage, kind, id));
    // Only a folder a snapshot can copy may have automatic snapshots turned on.
    if (policy.enabled) VARUNO_CHECK(backups::backup_source_dir(core.storage, kind, id));
    VARUNO_TRY(status, backups::load_backup_status(core.storage, kind, id));
    status.policy = policy;
    status.last_error.clear();
    // A due target is tried at the next tick, without the retry pause.
    status.last_attempt.reset();
    status.skipped.reset();
    VARUNO_CHECK(backups::write_backup_status(core.storage, kind, id, status));
    return status;
}

Result<backups::BackupModDiff> compare_backup_mods_body(Core& core, std::string_view id,
                                                        std::string_view backup_id) {
    VARUNO_CHECK(ensure_storage_idle(core));
    return backups::compare_mods_with_backup(backup_context(core), id, backup_id);
}

void register_backup_commands(Dispatcher& d) {
    d.add(
        "create_backup",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(kind, c.args.text("kind"));
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(description, c.args.text("description"));
            VARUNO_TRY(summary, create_backup_body(*core, c.app(), kind, id, description));
            return JsonText{backups::encode_backup_summary(summary)};
        },
        kBlocking);
    d.add(
        "list_backups",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(kind, c.args.text("kind"));
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(list, backups::list_snapshots(core->storage, kind, id));
            if (!list.unreadable.empty())
                core->notice_tx.send("notice:" + backups::unreadable_notice(list.unreadable));
            return to_json_text(list.summaries);
        },
        kBlocking);
    d.add(
        "remove_backup",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(call, read_snapshot_call(c));
            VARUNO_CHECK(
                remove_backup_body(*core, call.kind, call.id, call.backup_id, call.confirmed));
            return null_json();
        },
        kBlocking);
    d.add("open_backups_folder", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(folder, backups::backups_dir(core->storage));
        VARUNO_CHECK(core->open_path(folder));
        return null_json();
    });
    d.add(
        "restore_backup",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(call, read_snapshot_call(c));
            VARUNO_TRY(offline_accepted, c.args.flag("offlineAccepted"));
            VARUNO_TRY(protection_id,
                       restore_backup_body(*core, c.app(), call.kind, call.id, call.backup_id,
                                           call.confirmed, offline_accepted));
            nlohmann::json answer = {{"protection_backup_id", protection_id}};
            return JsonText{answer.dump()};
        },
        kBlocking);
    d.add(
        "automatic_backup_status",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(kind, c.args.text("kind"));
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(status, automatic_backup_status_body(*core, kind, id));
            return JsonText{backups::encode_status_answer(status)};
        },
        kBlocking);
    d.add(
        "save_automatic_backup",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(kind, c.args.text("kind"));
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(value, c.args.whole<nlohmann::json>("policy"));
            VARUNO_TRY(confirmed, c.args.flag("confirmed"));
            auto policy = backups::read_policy(value);
            if (!policy) return fail("policy: " + policy.error().message);
            VARUNO_TRY(status, save_backup_policy(*core, kind, id, *policy, confirmed));
            return JsonText{backups::encode_status_answer(status)};
        },
        kBlocking);
    d.add(
        "compare_backup_mods",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(backup_id, c.args.text("backupId"));
            VARUNO_TRY(diff, compare_backup_mods_body(*core, id, backup_id));
            return to_json_text(diff);
        },
        kBlocking);
}

}  // namespace varuno::app
