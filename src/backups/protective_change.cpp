/*
 * Changes an instance's game folder by building a second copy beside it and swapping that in. The
 * copy is filled from a snapshot taken in the same call, the caller's change runs on the copy, and
 * the live folder is compared with the snapshot before it is moved aside. Up to the journal's
 * first write, a failure just removes the copy. After it, settle_restore is handed the journal,
 * whose committed flag tells a finished swap from one to undo.
 */
#include "backups/protective_change.hpp"

#include <sys/stat.h>

#include "backups/backup_target.hpp"
#include "backups/backup_walk.hpp"
#include "backups/restore.hpp"
#include "backups/restore_journal.hpp"
#include "backups/snapshot_create.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"

namespace varuno::backups {

namespace {

// The game folder rebuilt from the snapshot's data, every copy checked against its record.
Status rebuild_from_snapshot(const Snapshot& snapshot, const std::filesystem::path& data,
                             const std::filesystem::path& stage, const LiveMarks& marks,
                             const BackupProgress& progress) {
    // The recorded list includes folders that hold no file, so they are made here and do not
    // depend on the file copies below.
    for (const auto& folder : snapshot.directories) {
        VARUNO_TRY(path, resolve_backup_path(stage, folder));
        VARUNO_CHECK(platform::create_folders(path));
    }
    std::uint64_t done = 0;
    for (const auto& [relative, record] : snapshot.files) {
        VARUNO_TRY(from, resolve_backup_path(data, relative));
        VARUNO_TRY(to, resolve_backup_path(stage, relative));
        const auto bits = recorded_bits(snapshot, relative);
        VARUNO_TRY(copied, copy_file_hashed(from, record.bytes, to,
                                            [&](std::uint64_t chunk) { done += chunk; },
                                            SourceCheck::read_again,
                                            bits ? copy_create_mode(*bits) : 0666));
        // Size and hash are both compared with the record, so snapshot data altered since it was
        // written ends the change while the live folder is still untouched.
        if (copied.bytes != record.bytes || copied.sha256 != record.sha256)
            return fail(std::string(sentence::protective_backup_changed));
        progress(done, snapshot.summary.bytes, kUpdateCopyMessage);
    }
    // This leaves the folders open to their owner, because the change still has to write inside
    // them; the caller sets the exact bits afterwards.
    return give_recorded_bits(snapshot, stage, marks);
}

// A failure before the journal exists removes the stage; a stage that cannot be removed is the
// failure reported.
Status without_stage(const std::filesystem::path& stage, Status outcome) {
    if (outcome) return outcome;
    VARUNO_CHECK(remove_restore_tree(stage));
    return outcome;
}

// Needs the journal on disk already, with committed false. Between the two moves nothing stands at
// the target, and a stop before the second journal write leaves a record that reads as a swap to
// undo.
Status commit_update_copy(const BackupContext& context, const SidePaths& side, Journal& journal,
                          const std::filesystem::path& journal_path) {
    VARUNO_CHECK(move_within_parent(side.target, side.original));
    context.step(step::update_moved_aside, side.original);
    VARUNO_CHECK(move_within_parent(side.stage, side.target));
    context.step(step::update_swapped, side.target);
    // The caller's journal is changed here even if the write on the next step fails, which is why
    // the caller clears the flag in its undo copy.
    journal.committed = true;
    VARUNO_CHECK(write_restore_journal(journal, journal_path));
    context.step(step::update_committed, journal_path);
    return {};
}

}  // namespace

Result<Summary> protect_before_change(const BackupContext& context, std::string_view instance_id,
                                      std::string_view description, const BackupProgress& progress,
                                      const UpdateChange& change) {
    const auto& paths = context.storage;
    VARUNO_TRY(target, backup_source_dir(paths, kInstanceKind, instance_id));
    VARUNO_CHECK(ensure_not_a_source(paths, instance_id, sentence::shared_source_change));
    // Earlier swaps are settled before this one takes its snapshot. If one stays unsettled, its
    // message is the refusal.
    VARUNO_TRY(unsettled, recover_interrupted_restore(context));
    if (!unsettled.empty()) return fail(unsettled.front().message);

    VARUNO_TRY(summary, create_snapshot(context,
                                        {std::string(kInstanceKind), std::string(instance_id),
                                         std::string(description), false, true},
                                        progress));
    VARUNO_TRY(stored, read_snapshot(paths, summary.id));
    VARUNO_TRY(snapshot, snapshot_on_disk(stored));
    VARUNO_TRY(folder, snapshot_dir(paths, summary.id));
    VARUNO_TRY(data, platform::resolve_safe_path(folder, kDataFolder));

    // Checked after the snapshot, which has by then taken its own room and gives the size to
    // expect. The sum saturates, so a huge size cannot wrap round to a small need, and a volume
    // that gives no answer is refused as well.
    auto space = context.volume(target.parent_path());
    if (!space || space->available < saturating_add(summary.bytes, kSpaceMargin))
        return fail(std::string(sentence::no_update_copy_space));

    Journal journal;
    journal.id = platform::new_uuid_v4();
    journal.kind = kInstanceKind;
    journal.target_id = instance_id;
    VARUNO_TRY(before, load_backup_entity(paths, kInstanceKind, instance_id));
    journal.before = std::move(before);
    VARUNO_TRY(side, restore_side_paths(paths, journal));
    // mkdir fails on an existing name, so past this line the stage is this call's own and may be
    // removed on failure.
    if (::mkdir(side.stage.c_str(), 0777) != 0) return fail_os();

    // The lambda gathers the preparation into one Status: an early return from any check inside it
    // still passes through without_stage.
    VARUNO_CHECK(without_stage(side.stage, [&]() -> Status {
        // The change writes into folders that already carry them: a file made in a set-group-ID
        // folder takes the folder's group.
        const LiveMarks marks = live_marks(target, snapshot);
        VARUNO_CHECK(rebuild_from_snapshot(snapshot, data, side.stage, marks, progress));
        VARUNO_CHECK(change(side.stage));
        // Only what the change touched may differ: every folder gets back its own bits, a
        // read-only one too, once the change no longer needs to write inside it.
        VARUNO_CHECK(give_recorded_folder_bits(snapshot, side.stage, 0, marks));
        context.step(step::update_copy_changed, side.stage);
        // The live folder must still hold exactly what the snapshot recorded.
        VARUNO_CHECK(
            match_snapshot_tree(target, snapshot,
                                {sentence::game_folder_changed, sentence::game_file_list_changed,
                                 sentence::game_file_changed}));
        // Flushed before the journal is written, so a journal found after a crash does not name a
        // copy whose content never reached the disk.
        VARUNO_CHECK(platform::sync_file_system(side.stage));
        // What a rollback that sets the copy aside compares it with before removing it.
        VARUNO_TRY(print, copy_print(side.stage));
        journal.protection_id = summary.id;
        journal.copy_print = std::move(print);
        return {};
    }()));
    VARUNO_TRY(journal_path, restore_journal_path(paths, journal.id));
    VARUNO_CHECK(without_stage(side.stage, write_restore_journal(journal, journal_path)));
    context.step(step::update_journal_written, journal_path);

    // A failed commit is settled as a rollback and its own error is returned, unless the settling
    // fails too; then that error is returned instead.
    if (auto committed = commit_update_copy(context, side, journal, journal_path); !committed) {
        auto undo = journal;
        undo.committed = false;
        VARUNO_CHECK(settle_restore(context, undo));
        return std::unexpected(committed.error());
    }
    VARUNO_CHECK(settle_restore(context, journal));
    return summary;
}

}  // namespace varuno::backups
