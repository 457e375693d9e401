/*
 * Replaces a target's folder with the content of one of its snapshots, and holds the matching and
 * permission helpers that the protective change shares. A restore fills and hashes a stage beside
 * the target, protects the current content, writes a journal, swaps the folders and hands the
 * journal to settle_restore. Before the journal is written, a failed restore is cleaned up by the
 * StageOwner destructor; afterwards the journal carries what is needed to finish or undo it.
 * Permission bits come from the snapshot, while groups, set-group-ID and sticky bits come from the
 * live folder, so they must be read before the swap.
 */
#include "backups/restore.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "backups/backup_target.hpp"
#include "backups/backup_walk.hpp"
#include "backups/protection_in_place.hpp"
#include "backups/restore_journal.hpp"
#include "backups/snapshot_create.hpp"
#include "instances/instance_store.hpp"
#include "platform/files.hpp"
#include "base/text.hpp"
#include "platform/random.hpp"
#include "platform/sqlite.hpp"
#include "platform/safe_path.hpp"
#include "storage/data_root.hpp"
#include "storage/store.hpp"

namespace varuno::backups {

// Compares names and sizes without reading file content. Equal counts plus a record for each file
// found prove the two sets equal, so no second pass looks for missing files. With a and b
// recorded, a folder holding a and c passes the count and is refused at c as unknown; one holding
// just a is refused by the count. The folder lists are compared whole, order included.
Result<BackupTree> match_snapshot_listing(const std::filesystem::path& folder,
                                          const Snapshot& snapshot, const TreeMismatch& refusals,
                                          bool skip_root_eula) {
    VARUNO_TRY(tree, walk_backup_tree(folder, skip_root_eula));
    if (tree.directories != snapshot.directories || tree.files.size() != snapshot.files.size())
        return fail(std::string(refusals.listing));
    for (const auto& [relative, size] : tree.files) {
        auto record = snapshot.files.find(relative);
        if (record == snapshot.files.end()) return fail(std::string(refusals.unknown_file));
        if (record->second.bytes != size) return fail(std::string(refusals.content));
    }
    return tree;
}

// The listing is matched first, so a missing, extra or resized file is refused before the slow
// hashing starts. It also guarantees that the lookup by name below finds a record for each file.
Result<BackupTree> match_snapshot_tree(const std::filesystem::path& folder,
                                       const Snapshot& snapshot, const TreeMismatch& refusals,
                                       bool skip_root_eula) {
    VARUNO_TRY(tree, match_snapshot_listing(folder, snapshot, refusals, skip_root_eula));
    for (const auto& [relative, size] : tree.files) {
        VARUNO_TRY(path, resolve_backup_path(folder, relative));
        VARUNO_TRY(digest, hash_backup_file(path));
        if (digest != snapshot.files.at(relative).sha256)
            return fail(std::string(refusals.content));
    }
    return tree;
}

// Answers nothing both when the snapshot holds no modes at all and when it has none for this path.
// Callers then create a file with 0666 or leave a folder's own permission bits in place.
std::optional<std::uint32_t> recorded_bits(const Snapshot& snapshot, const std::string& path) {
    if (!snapshot.modes) return std::nullopt;
    auto found = snapshot.modes->find(path);
    return found == snapshot.modes->end() ? std::nullopt : std::optional(found->second);
}

namespace {

// The key under which a parent's marks are stored: "a/b/c" gives "a/b", and a top-level "a" gives
// the root key.
std::string parent_key(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string(kRootKey) : relative.substr(0, slash);
}

// A lookup that leaves the map as it is; operator[] would insert an empty mark for each path asked
// about.
template <class Value>
std::optional<Value> mark_of(const std::map<std::string, Value>& marks, const std::string& relative) {
    const auto found = marks.find(relative);
    return found == marks.end() ? std::nullopt : std::optional(found->second);
}

// Reads the live entries, parents before their entries (a parent's path sorts before them).
class MarkReader {
  public:
    // Both arguments are held by reference, so they must outlive the reader.
    MarkReader(const std::filesystem::path& live, LiveMarks& marks) : live_(live), marks_(marks) {}

    // A live folder gives its own marks. One that is missing, or is now something other than a
    // folder, gets what the system would give a new folder there: under a set-group-ID parent,
    // that bit and the parent's group. The result is stored, so it passes down: if "m" is
    // set-group-ID with group 50 and "m/x" and "m/x/y" are gone, x takes the bit and 50 from m,
    // then y takes them from x.
    void folder(const std::string& relative) {
        if (auto status = live_status(relative); status && S_ISDIR(status->st_mode)) {
            // Stored just when a bit is set, so a folder without an entry in flags has neither
            // mark.
            if (const auto kept = status->st_mode & (S_ISGID | S_ISVTX)) marks_.flags[relative] = kept;
            marks_.groups[relative] = status->st_gid;
            return;
        }
        const auto parent = parent_key(relative);
        if (!inherits(parent)) return;
        marks_.flags[relative] = S_ISGID;
        if (auto group = mark_of(marks_.groups, parent)) marks_.groups[relative] = *group;
    }

    // Works like folder(), but a missing file inherits the group alone: a set-group-ID folder
    // hands its bit on to subfolders, not to files. The folders must have been read before this is
    // called.
    void file(const std::string& relative) {
        if (auto status = live_status(relative); status && S_ISREG(status->st_mode)) {
            marks_.groups[relative] = status->st_gid;
            return;
        }
        const auto parent = parent_key(relative);
        if (!inherits(parent)) return;
        if (auto group = mark_of(marks_.groups, parent)) marks_.groups[relative] = *group;
    }

  private:
    // lstat does not follow links, so a link standing where a folder or file was recorded fails
    // the type test in the callers and counts as missing. A path that cannot be resolved is
    // treated the same way.
    std::optional<struct stat> live_status(const std::string& relative) const {
        auto path = relative == kRootKey ? Result<std::filesystem::path>(live_)
                                         : resolve_backup_path(live_, relative);
        // The root has no relative path to resolve, so its key stands for the live folder itself.
        struct stat status {};
        if (!path || ::lstat(path->c_str(), &status) != 0) return std::nullopt;
        return status;
    }
    bool inherits(const std::string& parent) const {
        const auto flags = mark_of(marks_.flags, parent);
        return flags && (*flags & S_ISGID) != 0;
    }

    const std::filesystem::path& live_;
    LiveMarks& marks_;
};

// One rebuilt folder's bits: the recorded ones, or its own without a record, with its marks.
Status give_folder_bits(const Snapshot& snapshot, const std::filesystem::path& path,
                        const std::string& relative, std::uint32_t kept_open,
                        const LiveMarks& marks) {
    auto bits = recorded_bits(snapshot, relative);
    const auto flag = mark_of(marks.flags, relative);
    const auto group = mark_of(marks.groups, relative);
    // With nothing recorded and nothing to carry over, the folder stays as it was created, and
    // kept_open is not applied either.
    if (!bits && !flag && !group) return {};
    if (!bits && !flag) return give_mode_and_group(path, std::nullopt, group);
    // A mark without a recorded mode: the folder's present bits are read first, because chmod
    // replaces the whole mode and the flag alone would take away all access.
    if (!bits) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) return fail_os();
        bits = status.st_mode & kPermissionBits;
    }
    // A recorded 0555 with kept_open 0700 and a set-group-ID mark gives 02755; with kept_open 0 it
    // gives 02555.
    return give_mode_and_group(path, *bits | kept_open | flag.value_or(0), group);
}

}  // namespace

// Asks about the snapshot's entries, so live files the snapshot does not know leave no mark. The
// root comes first, since top-level entries may inherit from it, and files come last because they
// look up their folders' marks.
LiveMarks live_marks(const std::filesystem::path& live, const Snapshot& snapshot) {
    LiveMarks marks;
    MarkReader reader(live, marks);
    reader.folder(std::string(kRootKey));
    // Sorted as a copy: the snapshot's own order is compared in match_snapshot_listing and walked
    // backwards in give_recorded_folder_bits.
    std::vector<std::string> folders = snapshot.directories;
    std::ranges::sort(folders);
    for (const auto& folder : folders) reader.folder(folder);
    for (const auto& [relative, record] : snapshot.files) reader.file(relative);
    return marks;
}

// Either part may be absent and is then left alone. The owner is never changed: an owner of -1
// tells lchown to keep it.
Status give_mode_and_group(const std::filesystem::path& path, std::optional<std::uint32_t> mode,
                           std::optional<gid_t> group) {
    // The group first: the system keeps a set-group-ID bit only on an entry of a group its owner
    // belongs to. A group the user may not give leaves the one the entry was made with.
    if (group && ::lchown(path.c_str(), static_cast<uid_t>(-1), *group) != 0 && errno != EPERM)
        return fail_os();
    if (mode && ::chmod(path.c_str(), *mode) != 0) return fail_os();
    return {};
}

Status give_recorded_bits(const Snapshot& snapshot, const std::filesystem::path& stage,
                          const LiveMarks& marks) {
    // Files once their copies are checked: a write-only file could not be read back.
    for (const auto& [relative, record] : snapshot.files) {
        const auto bits = recorded_bits(snapshot, relative);
        const auto group = mark_of(marks.groups, relative);
        // A file with neither a recorded mode nor a live group keeps what its copy was created
        // with.
        if (!bits && !group) continue;
        VARUNO_TRY(path, resolve_backup_path(stage, relative));
        VARUNO_CHECK(give_mode_and_group(path, bits, group));
    }
    // The owner keeps what the launcher needs to walk and later remove the folders.
    return give_recorded_folder_bits(snapshot, stage, 0700, marks);
}

// kept_open is added to the recorded bits: 0700 while the tree must still be written to, 0 to give
// the bits exactly as recorded. A read-only parent handled before its children could bar the way
// to them.
Status give_recorded_folder_bits(const Snapshot& snapshot, const std::filesystem::path& stage,
                                 std::uint32_t kept_open, const LiveMarks& marks) {
    // Folders once filled, deepest first, so each is still reachable when its bits are given.
    for (auto folder = snapshot.directories.rbegin(); folder != snapshot.directories.rend();
         ++folder) {
        VARUNO_TRY(path, resolve_backup_path(stage, *folder));
        VARUNO_CHECK(give_folder_bits(snapshot, path, *folder, kept_open, marks));
    }
    // The root is not in the directories list and is the way to all the rest, so it comes last and
    // by its own key.
    return give_folder_bits(snapshot, stage, std::string(kRootKey), kept_open, marks);
}

// Refuses when an instance draws on this one, because replacing its folder would also change what
// the other instance runs on.
Status ensure_not_a_source(const storage::StoragePaths& paths, std::string_view id,
                           std::string_view refusal) {
    VARUNO_TRY(all, instances::list_instances(paths));
    for (const auto& instance : all) {
        // An instance can name a source in two places: one for its environment and one in each of
        // its shares. Both have to be looked at.
        if (instance.environment.source_instance_id == id) return fail(std::string(refusal));
        for (const auto& share : instance.environment.shares)
            if (share.source_instance_id == id) return fail(std::string(refusal));
    }
    return {};
}

namespace {

// Runs before the data is listed or a stage is made, so a refusal here costs no copying.
Status check_snapshot_fits(const storage::StoragePaths& paths, const RestoreRequest& request,
                           const Snapshot& snapshot, bool offline_accepted) {
    const auto& summary = snapshot.summary;
    if (summary.kind != request.kind || summary.target_id != request.id)
        return fail(std::string(sentence::not_this_target));
    // Consent is asked for when the restore would turn offline mode on. A server already in
    // offline mode needs none, and a setting that is missing or not a boolean counts as not
    // offline.
    if (request.kind == kServerKind && summary.offline_mode) {
        VARUNO_TRY(current, storage::load_server(paths, request.id));
        auto offline = current.extra.find("offline_mode");
        const bool already =
            offline != current.extra.end() && offline->is_boolean() && offline->get<bool>();
        if (!already && !offline_accepted) return fail(std::string(sentence::offline_consent));
    }
    if (request.kind == kInstanceKind) {
        // The snapshot's record is later written over the current one, so its id and environment
        // have to match the instance as it stands now.
        VARUNO_TRY(stored, instances::instance_from_json_value(snapshot.entity));
        VARUNO_TRY(current, instances::load_instance(paths, request.id));
        if (stored.id != request.id || stored.environment != current.environment)
            return fail(std::string(sentence::environment_differs));
    }
    // A record the write would refuse is refused before the protection snapshot costs a copy.
    VARUNO_TRY(kind, target_kind(request.kind));
    return kind->check_restored_record(snapshot.entity);
}

// The restore's stage and the protection snapshot, when both land on one volume, need room
// together, each with its margin.
Status check_restore_space(const BackupContext& context, const std::filesystem::path& target,
                           std::uint64_t restored_bytes, std::uint64_t current_bytes) {
    // On one volume, restoring 10 GB over a folder of 4 GB needs 14 GB and two margins. On two
    // volumes 10 GB and one margin are asked for here. The current size counts even if the old
    // folder later becomes the snapshot without a copy, because that is not yet known.
    const auto parent = target.parent_path();
    auto space = context.volume(parent);
    auto needed = saturating_add(restored_bytes, kSpaceMargin);
    struct stat parent_status {
    }, root_status{};
    const bool one_volume = ::stat(parent.c_str(), &parent_status) == 0 &&
                            ::stat(context.storage.data_root.c_str(), &root_status) == 0 &&
                            parent_status.st_dev == root_status.st_dev;
    if (one_volume) needed = saturating_add(needed, saturating_add(current_bytes, kSpaceMargin));
    if (!space || space->available < needed) return fail(std::string(sentence::no_restore_space));
    return {};
}

// Removes the stage this restore began filling, and the protection manifest it wrote, when it
// ends before its journal is written.
struct StageOwner {
    // Starts with the stage; the staging folder is added when the protection is described in
    // place.
    std::vector<std::filesystem::path> folders;
    bool journaled = false;
    ~StageOwner() {
        if (journaled) return;
        // A destructor has no way to report a failure, so the result is dropped and the error that
        // ended the restore is the one returned.
        for (const auto& folder : folders) (void)remove_restore_tree(folder);
    }
};

// Every file of the snapshot's data read once: copied into the stage while it is hashed, and
// matched with its record there before anything else is written.
Status fill_stage(const BackupContext& context, const RestoreRequest& request,
                  const std::filesystem::path& data, const BackupTree& tree,
                  const Snapshot& snapshot, const SidePaths& side, const BackupProgress& progress) {
    // Walks the tree that match_snapshot_listing returned, so each file here is known to have a
    // record of the same size, and the lookup by name further down cannot miss.
    for (const auto& folder : tree.directories) {
        VARUNO_TRY(path, resolve_backup_path(side.stage, folder));
        VARUNO_CHECK(platform::create_folders(path));
    }
    const auto total = snapshot.summary.bytes;
    progress(0, total, kPreparingMessage);
    std::uint64_t done = 0;
    for (const auto& [relative, size] : tree.files) {
        VARUNO_TRY(from, resolve_backup_path(data, relative));
        VARUNO_TRY(to, resolve_backup_path(side.stage, relative));
        const auto bits = recorded_bits(snapshot, relative);
        VARUNO_TRY(copied,
                   copy_file_hashed(from, size, to, [&](std::uint64_t chunk) { done += chunk; },
                                    SourceCheck::once, bits ? copy_create_mode(*bits) : 0666));
        const auto& record = snapshot.files.at(relative);
        // A mismatch ends the restore while the target still stands untouched; the stage is then
        // removed by its owner.
        if (copied.sha256 != record.sha256 || copied.bytes != record.bytes)
            return fail(std::string(sentence::hash_failed));
        progress(done, total, kPreparingMessage);
    }
    // The marks are read from side.target, which still holds the old folder at this point. After
    // the swap they would be read from the restored copy itself.
    VARUNO_CHECK(give_recorded_bits(snapshot, side.stage, live_marks(side.target, snapshot)));
    // The licence acceptance stays with the live folder.
    VARUNO_TRY(kind, target_kind(request.kind));
    if (kind->keeps_root_eula) {
        VARUNO_TRY(eula, platform::resolve_safe_path(side.target, kEulaFile));
        // A target without the file is no error: the stage simply gets none either.
        if (exists_following(eula)) {
            VARUNO_TRY(status, ensure_plain_entry(eula));
            VARUNO_TRY(to, platform::resolve_safe_path(side.stage, kEulaFile));
            const auto bits = status.st_mode & kPermissionBits;
            VARUNO_CHECK(copy_file_hashed(eula, static_cast<std::uint64_t>(status.st_size), to,
                                          [](std::uint64_t) {}, SourceCheck::read_again,
                                          copy_create_mode(bits)));
            // The snapshot has no record of this file, so its mode and group come from the live
            // one, and are given after the content is written.
            VARUNO_CHECK(give_mode_and_group(to, bits, status.st_gid));
        }
    }
    context.step(step::restore_stage_filled, side.stage);
    return {};
}

// Expects the journal on disk with committed false. A failure at any step returns at once and
// leaves the folders where they are; the caller then undoes the swap through settle_restore.
// hashed is null when the protection snapshot was made as a separate copy, and the comparison is
// then skipped.
Status commit_restore(const BackupContext& context, const SidePaths& side,
                      const RestoreRequest& request, const Snapshot& snapshot, Journal& journal,
                      const std::filesystem::path& journal_path, const TreePrints* hashed) {
    VARUNO_CHECK(move_within_parent(side.target, side.original));
    context.step(step::restore_moved_aside, side.original);
    // The old folder becomes the protection snapshot only as it was hashed.
    if (hashed) {
        // The prints are taken after the move, so a write that reached the folder between its
        // hashing and the move is noticed too. The stage is not yet at the target, so the rollback
        // just has to bring the old folder back.
        VARUNO_TRY(now, tree_prints(side.original));
        if (now != *hashed) return fail(std::string(sentence::target_changed));
    }
    VARUNO_CHECK(move_within_parent(side.stage, side.target));
    context.step(step::restore_swapped, side.target);
    // The record is written before the flag is set. If it fails, the journal still says
    // uncommitted and holds the earlier record in before, so folder and record can go back
    // together.
    VARUNO_CHECK(restore_target_record(context.storage, request.kind, request.id, snapshot.entity,
                                       RecordWrite::restore));
    context.step(step::restore_record_written, side.target);
    journal.committed = true;
    VARUNO_CHECK(write_restore_journal(journal, journal_path));
    context.step(step::restore_committed, journal_path);
    return {};
}

}  // namespace

namespace {

// The order runs from cheap to costly: refusals from records and listings, then room, then the
// copy into the stage, then protection, and the swap last. The live folder stays in its place
// until commit_restore moves it.
Result<RestoreDone> restore_as_asked(const BackupContext& context, const RestoreRequest& request,
                                     const BackupProgress& progress) {
    // An earlier swap of this target is settled first; one that cannot be blocks this target.
    VARUNO_CHECK(recover_target_restores(context, request.kind, request.id));
    VARUNO_TRY(target, backup_source_dir(context.storage, request.kind, request.id));
    if (request.kind == kInstanceKind)
        VARUNO_CHECK(ensure_not_a_source(context.storage, request.id, sentence::shared_source));
    VARUNO_TRY(stored, read_snapshot(context.storage, request.backup_id));
    VARUNO_CHECK(check_snapshot_fits(context.storage, request, stored, request.offline_accepted));
    VARUNO_TRY(snapshot, snapshot_on_disk(stored));
    VARUNO_TRY(folder, snapshot_dir(context.storage, request.backup_id));
    VARUNO_TRY(data, platform::resolve_safe_path(folder, kDataFolder));
    // The listing first; the content is matched while the stage is filled.
    VARUNO_TRY(tree, match_snapshot_listing(data, snapshot,
                                            {sentence::file_list_differs, sentence::unknown_file,
                                             sentence::hash_failed},
                                            false));

    VARUNO_TRY(kind, target_kind(request.kind));
    // Measures the folder about to be replaced. The same walk later tells whether it can serve in
    // place as the protection snapshot.
    VARUNO_TRY(current, walk_backup_tree(target, kind->keeps_root_eula));
    VARUNO_TRY(current_bytes, tree_total(current));
    VARUNO_CHECK(check_restore_space(context, target, snapshot.summary.bytes, current_bytes));

    Journal journal;
    journal.id = platform::new_uuid_v4();
    journal.kind = request.kind;
    journal.target_id = request.id;
    journal.backup_id = request.backup_id;
    VARUNO_TRY(side, restore_side_paths(context.storage, journal));
    // Leftovers under these names are refused, not reused: the stage must start empty, and the old
    // folder needs a free name to move to.
    if (exists_following(side.stage) || exists_following(side.original))
        return fail(std::string(sentence::side_exists));
    StageOwner owner{{side.stage}};
    if (::mkdir(side.stage.c_str(), 0777) != 0) return fail_os();
    // The old folder can become the protection snapshot's data where one rename takes it there.
    VARUNO_TRY(snapshots, snapshots_dir(context.storage));
    VARUNO_TRY(staging,
               platform::resolve_safe_path(snapshots, std::string(kStagingPrefix) + journal.id));
    // Tried while the stage is still empty, so it can serve as the probe; fill_stage has to come
    // after this.
    VARUNO_TRY(movable, moves_into_snapshots(side.stage, staging));
    const bool in_place = movable && fits_in_place(current, *kind, target);
    VARUNO_CHECK(fill_stage(context, request, data, tree, snapshot, side, progress));

    VARUNO_TRY(before, load_backup_entity(context.storage, request.kind, request.id));
    // Copied, because the in-place branch below moves before into the snapshot's description while
    // the journal still needs the record for a rollback.
    journal.before = before;
    const SnapshotRequest protection_request{request.kind, request.id,
                                             std::string(kProtectionDescription), false, true};
    std::string protection_id;
    std::optional<TreePrints> hashed;
    if (in_place) {
        // Registered before describe_in_place writes there, so a manifest left half written by a
        // failure is removed along with the stage.
        owner.folders.push_back(staging);
        // The journal's id is also the snapshot's id here: adopt_original and copy_protection find
        // the protection snapshot by it.
        VARUNO_TRY(described, describe_in_place(context, protection_request, journal.id, target,
                                                std::move(before), progress));
        protection_id = described.summary.id;
        hashed = std::move(described.prints);
        journal.protection_in_place = true;
    } else {
        VARUNO_TRY(protection, create_snapshot(context, protection_request, progress));
        protection_id = protection.id;
        // A world opened since the copy would be swapped away under the game; in place, the
        // folder's prints show any change when it is moved aside.
        VARUNO_TRY(live, walk_backup_tree(target, false));
        VARUNO_CHECK(ensure_worlds_closed(target, live));
    }

    // One flush of the volume: the stage, and the old folder the protection snapshot vouches for.
    VARUNO_CHECK(platform::sync_file_system(side.stage));
    VARUNO_TRY(journal_path, restore_journal_path(context.storage, journal.id));
    VARUNO_CHECK(write_restore_journal(journal, journal_path));
    // Set after the write has succeeded. From here the journal refers to these folders, so the
    // destructor must leave them to settle_restore; had the write failed, it would still remove
    // them.
    owner.journaled = true;
    context.step(step::restore_journal_written, journal_path);

    RestoreDone done{protection_id, {}};
    if (auto committed = commit_restore(context, side, request, snapshot, journal, journal_path,
                                        hashed ? &*hashed : nullptr);
        !committed) {
        // commit_restore may have set the flag before its last write failed, so the undo works
        // from a copy that says uncommitted. If the rollback fails as well, its error is returned
        // in place of the first one.
        auto undo = journal;
        undo.committed = false;
        VARUNO_CHECK(settle_restore(context, undo));
        return std::unexpected(committed.error());
    }
    // The swap already stands at this point, so a failure here is reported even though the target
    // holds the restored content.
    VARUNO_CHECK(settle_restore(context, journal, &done.discarded));
    progress(snapshot.summary.bytes, snapshot.summary.bytes, kRestoredMessage);
    return done;
}

}  // namespace

// Replaces a busy-database error with a sentence that names the database file, wherever in the
// restore it arose. Other errors and the result pass through unchanged.
Result<RestoreDone> restore_snapshot(const BackupContext& context, const RestoreRequest& request,
                                     const BackupProgress& progress) {
    auto done = restore_as_asked(context, request, progress);
    // Another program's write lock outlasted the wait; the swap's journal settles at the next
    // backup work.
    if (!done && done.error().code == platform::kDatabaseBusyCode)
        return fail(fmt::format(
            fmt::runtime(sentence::database_busy),
            base::decode_output_line((context.storage.data_root / storage::kDatabaseFile).string())));
    return done;
}

}  // namespace varuno::backups
