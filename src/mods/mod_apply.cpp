/*
 * Puts a plan's staged files into a mods folder as one recoverable change. The apply checks the
 * plan against the folder, writes a pending record with the journal text before and after, places
 * the files, replaces the journal and removes the record. Recovery compares the record's two texts
 * with the journal on disk: the later text means finish, the earlier one means delete the listed
 * files. That decision rests on the order record, files, journal, so none of these steps may move
 * past another. An error while placing goes through the same recovery, with the record cut down to
 * the files already placed.
 */
#include "mods/mod_apply.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "base/ascii.hpp"
#include "base/side_by_side.hpp"
#include "base/uuid.hpp"
#include "instances/instance_store.hpp"
#include "mods/jar_metadata.hpp"
#include "mods/mod_file_name.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_pins.hpp"
#include "mods/mods_folder.hpp"
#include "mods/file_sha512.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"

namespace varuno::mods {

namespace {

// The hook is optional, and calling an empty std::function would throw.
void mark(const StepHook& step, std::string_view name, const std::filesystem::path& subject) {
    if (step) step(name, subject);
}

// The journal's whole text, or none when the folder has no journal.
Result<std::optional<std::string>> read_journal_text(const std::filesystem::path& journal) {
    struct stat st {};
    if (::lstat(journal.c_str(), &st) != 0) {
        // Only a missing journal may read as none. Recovery takes "no journal" as a state to
        // compare, so another failure passed off as it could lead to a wrong decision.
        if (errno == ENOENT) return std::optional<std::string>{};
        return fail_os();
    }
    VARUNO_TRY(text,
               platform::read_whole_file(journal, kMaxJournalBytes, message::journal_too_large));
    return std::optional<std::string>(std::move(text));
}

// lstat looks at the name itself, so a symbolic link whose target is gone still counts as
// existing.
bool exists_no_follow(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The name must keep the form is_placed_temporary_name accepts, or the sweep would miss what a
// killed process leaves.
std::string temporary_name() {
    return std::string(kPlacedTempPrefix) + platform::new_uuid_v4() +
           std::string(kPlacedTempSuffix);
}

// Staged files checked and synced at once: their syncs share the disk's flushes.
constexpr std::size_t kStagedSyncThreads = 8;

// One staged file as checked: which file it is, and whether it is the planned one.
struct StagedFile {
    // Device and inode together identify a file whatever name it goes by, which is how a hard link
    // is recognised later.
    dev_t device = 0;
    ino_t inode = 0;
    bool planned = false;
};

// Each staged file checked against the plan and its data put on stable storage, side by side,
// before any of them takes a name in the mods folder: they were fetched one after another without
// waiting for the disk.
Result<std::vector<StagedFile>> check_and_sync_staged(std::span<const Planned> files,
                                                      const std::filesystem::path& staging) {
    // All paths are resolved before the threads start, so a refused name fails before any file is
    // read.
    std::vector<std::filesystem::path> sources;
    for (const auto& file : files) {
        VARUNO_TRY(source, platform::resolve_safe_path(staging, file.file_name));
        sources.push_back(std::move(source));
    }
    std::vector<StagedFile> staged(files.size());
    const auto check_and_sync = [&](std::size_t i) -> Status {
        VARUNO_TRY(fd, platform::open_file(sources[i], O_RDONLY | O_NOFOLLOW));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return fail_os();
        VARUNO_TRY(same, check_file_state(sources[i], files[i]));
        if (::fdatasync(fd.get()) != 0) return fail_os();
        // Each call writes only its own element of a vector that already has its full size, so the
        // threads need no lock. A mismatch is stored, not answered as an error: write_mod_files
        // then checks the temporary itself and fails there.
        staged[i] = {st.st_dev, st.st_ino, same};
        return fd.close();
    };
    VARUNO_CHECK(base::each_side_by_side(sources.size(), kStagedSyncThreads, check_and_sync));
    return staged;
}

// Whether the temporary is the staged file that was checked, by a second name.
bool is_checked_file(const std::filesystem::path& temporary, const StagedFile& staged) {
    // A hard link shares device and inode with the checked file and passes. A copy has its own
    // inode, does not pass, and is hashed again by the caller.
    struct stat st {};
    return staged.planned && ::lstat(temporary.c_str(), &st) == 0 && st.st_dev == staged.device &&
           st.st_ino == staged.inode;
}

// Places each file, then writes the journal: before that write the folder holds some new files
// and the old journal, after it all files and the new one. A staged file, checked and its data on
// the disk, becomes the temporary by a second name where the two folders share a file system
// (elsewhere it is copied, synced and checked again); the folder's new names go to the disk once,
// before the journal that names them.
Status write_mod_files(std::span<const Planned> files, std::string_view after,
                       const std::filesystem::path& mods_folder,
                       const std::filesystem::path& staging, std::vector<Planned>& placed,
                       const std::filesystem::path& journal, const StepHook& step) {
    VARUNO_TRY(staged, check_and_sync_staged(files, staging));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Planned& file = files[i];
        VARUNO_TRY(target, platform::resolve_safe_path(mods_folder, file.file_name));
        VARUNO_TRY(temporary, platform::resolve_safe_path(mods_folder, temporary_name()));
        VARUNO_TRY(source, platform::resolve_safe_path(staging, file.file_name));
        VARUNO_CHECK(platform::link_or_copy_no_replace(source, temporary));
        mark(step, apply_step::temporary_written, temporary);
        // Skips a second hash for a linked file. When the answer is no, the temporary's own
        // content decides.
        bool same = is_checked_file(temporary, staged[i]);
        if (!same) {
            VARUNO_TRY(copy_same, check_file_state(temporary, file));
            same = copy_same;
        }
        if (!same) {
            (void)::unlink(temporary.c_str());
            return fail(std::string(message::placed_sha1_changed));
        }
        // A file already lying under the target name makes this fail instead of being replaced.
        // The temporary goes on both ways out, since its content is either in place under the
        // final name or not wanted.
        if (!platform::link_or_copy_no_replace(temporary, target)) {
            (void)::unlink(temporary.c_str());
            return fail(std::string(message::placement_failed));
        }
        (void)::unlink(temporary.c_str());
        // Recorded only once the target has its name. The caller's undo deletes what is listed
        // here, so listing a file earlier could name one that was in the folder before this
        // change.
        placed.push_back(file);
        mark(step, apply_step::file_placed, target);
    }
    // The earlier fdatasync covered the files' data, not their names in this folder. A plan whose
    // mods were all installed already places nothing and needs no sync.
    if (!files.empty()) VARUNO_CHECK(platform::fsync_dir(mods_folder));
    VARUNO_CHECK(write_journal_file(journal, after, step));
    mark(step, apply_step::journal_written, journal);
    return {};
}

// A failing change writes this record twice: first with every file to place, then with only those
// that were placed.
Status write_pending(const std::filesystem::path& path, const Pending& pending) {
    return platform::write_file_atomic(path, record::write(pending));
}

// Every listed file must be there as written.
Status roll_forward(const std::filesystem::path& mods_folder, const Pending& pending) {
    // Going forward writes nothing: the journal already holds the new text, so all that is left is
    // to confirm the files. A missing one is an error from check_file_state.
    for (const auto& file : pending.files) {
        // The names were read back from a record on disk, so they pass the name rule again before
        // they become paths.
        VARUNO_CHECK(is_valid_mod_file_name(file.file_name));
        VARUNO_TRY(path, platform::resolve_safe_path(mods_folder, file.file_name));
        VARUNO_TRY(same, check_file_state(path, file));
        if (!same) return fail(std::string(message::placed_file_changed));
    }
    return {};
}

// Each listed file that is there as written goes; one that differs stops everything.
Status roll_back(const std::filesystem::path& mods_folder, const Pending& pending) {
    for (const auto& file : pending.files) {
        VARUNO_CHECK(is_valid_mod_file_name(file.file_name));
        VARUNO_TRY(path, platform::resolve_safe_path(mods_folder, file.file_name));
        // A missing file is normal here: the record lists all files before the first is placed,
        // and an interrupted rollback may have deleted some already.
        if (!exists_no_follow(path)) continue;
        VARUNO_TRY(same, check_file_state(path, file));
        // Files earlier in the list are gone by now, but the record stays, since recover_stored
        // removes it only after success. A later run skips the missing ones and meets this file
        // again.
        if (!same) return fail(std::string(message::rollback_file_changed));
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail_os();
    }
    return {};
}

// With the journal unchanged by the change, only the files tell how far it got: all of them in
// place as written means it was complete.
Result<bool> all_placed(const std::filesystem::path& mods_folder, const Pending& pending) {
    // A missing or different file answers no rather than an error; roll_back then deletes what
    // matches and stops at what differs. An empty list answers yes, as there is nothing left to
    // place.
    for (const auto& file : pending.files) {
        VARUNO_CHECK(is_valid_mod_file_name(file.file_name));
        VARUNO_TRY(path, platform::resolve_safe_path(mods_folder, file.file_name));
        if (!exists_no_follow(path)) return false;
        VARUNO_TRY(same, check_file_state(path, file));
        if (!same) return false;
    }
    return true;
}

// Builds the path only. pending_journal_path loads the instance first, which recovery has already
// done.
Result<std::filesystem::path> pending_path_of(const storage::StoragePaths& paths,
                                              std::string_view instance_id) {
    return platform::resolve_safe_path(paths.data_root, "instances/" + std::string(instance_id) +
                                                            "/" + std::string(kPendingJournalName));
}

// `listed`, when given, holds the sources of the instance's shares.
Status recover_stored(const storage::StoragePaths& paths, const instances::Instance& instance,
                      const instances::InstanceIndex* listed) {
    VARUNO_TRY(path, pending_path_of(paths, instance.id));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    VARUNO_TRY(text, platform::read_whole_file(path, kMaxPendingBytes, message::pending_too_large));
    VARUNO_TRY(pending, record::read<Pending>(text));
    // The record names its own instance. One that belongs to another must not delete or confirm
    // files in this one's mods folder.
    if (pending.instance_id != instance.id)
        return fail(std::string(message::pending_other_instance));
    VARUNO_TRY(mods_folder, listed ? resolve_mods_folder(paths, instance, *listed)
                                   : resolve_mods_folder(paths, instance));
    VARUNO_TRY(journal, platform::resolve_safe_path(mods_folder, kJournalFileName));
    VARUNO_TRY(current, read_journal_text(journal));

    // Whole texts are compared, byte for byte. No journal now equals no journal before, but it
    // never counts as the later state.
    const bool is_after = current && *current == pending.after;
    const bool is_before = current == pending.before;
    bool forward = is_after;
    // Both hold when the change leaves the journal text as it was, as can happen when a.jar and
    // b.jar are listed but gone from the folder and are placed again unchanged. With both in place
    // the change goes forward; with only a.jar there, all_placed answers no and the rollback
    // deletes a.jar.
    if (is_after && is_before) {
        VARUNO_TRY(complete, all_placed(mods_folder, pending));
        forward = complete;
    } else if (!is_after && !is_before) {
        // Something else has written the journal since, so neither direction is known to be right.
        // No file is touched and the record stays.
        return fail(std::string(message::journal_changed_since));
    }
    VARUNO_CHECK(forward ? roll_forward(mods_folder, pending) : roll_back(mods_folder, pending));
    // The record goes last: if the process is killed before this, the next recovery takes the same
    // decision again.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail_os();
    return {};
}

}  // namespace

// Loading the instance serves as a check; an id that does not load gets no path.
Result<std::filesystem::path> pending_journal_path(const storage::StoragePaths& paths,
                                                   std::string_view instance_id) {
    VARUNO_CHECK(instances::load_instance(paths, instance_id));
    return pending_path_of(paths, instance_id);
}

Result<bool> file_matches_record(const std::filesystem::path& path, std::uint64_t bytes,
                                 std::string_view sha1) {
    struct stat st {};
    // A missing file is an error here, not a no. Callers for whom absence is normal ask
    // exists_no_follow first.
    if (::stat(path.c_str(), &st) != 0) return fail_os();
    // The limit is tested on the recorded size, and the next line holds the file to that size, so
    // nothing larger is hashed.
    if (bytes > kSha1FileLimit) return false;
    if (static_cast<std::uint64_t>(st.st_size) != bytes) return false;
    VARUNO_TRY(digest, hash_mod_file_sha1(path));
    return base::ascii_iequal(digest, sha1);
}

Result<bool> check_file_state(const std::filesystem::path& path, const Planned& entry) {
    VARUNO_TRY(same, file_matches_record(path, entry.bytes, entry.sha1));
    // A failed size or SHA-1 test already settles the answer, so the second hash is computed only
    // for a file that passed.
    if (!same || !entry.sha512) return same;
    VARUNO_TRY(digest, hash_file_sha512(path));
    return base::ascii_iequal(digest.hex, *entry.sha512);
}

std::vector<Installed> journal_after_plan(std::vector<Installed> entries, const ModPlan& plan) {
    for (const auto& planned : plan.mods) {
        const bool dependency =
            std::ranges::find(plan.dependency_ids, planned.project_id) != plan.dependency_ids.end();
        Installed entry;
        entry.file_name = planned.file_name;
        entry.title = planned.title;
        entry.version = planned.version;
        entry.bytes = planned.bytes;
        entry.sha1 = planned.sha1;
        // An empty id stays unset, so it compares equal below to a journal entry that has none;
        // storing "" would make the same file look different.
        if (!planned.project_id.empty()) entry.project_id = planned.project_id;
        if (!planned.version_id.empty()) entry.version_id = planned.version_id;
        // Only a dependency that this install itself brings in is marked automatic. One that was
        // already installed, or comes with a shared plan, is not.
        entry.automatic_dependency = dependency && plan.action == ModAction::install &&
                                     !plan.shared && !planned.already_installed;
        auto same_name = std::ranges::find_if(
            entries, [&](const Installed& e) { return e.file_name == planned.file_name; });
        if (same_name == entries.end()) {
            entries.push_back(std::move(entry));
            continue;
        }
        // A new file under an old name must not keep the old file's identity: the recovery
        // tells the journal before from the one after by its text.
        const bool same_file =
            same_name->bytes == entry.bytes && base::ascii_iequal(same_name->sha1, entry.sha1) &&
            same_name->project_id == entry.project_id && same_name->version_id == entry.version_id;
        if (same_file) {
            // A mod the plan names for itself stops being an automatic dependency. The reverse is
            // not done: being a dependency of this plan leaves the old mark as it was.
            if (!dependency) same_name->automatic_dependency = false;
            continue;
        }
        // The pin on the old entry was for another file and does not pass to this one.
        entry.pinned = false;
        *same_name = std::move(entry);
    }
    return entries;
}

Status check_fabric_mod_ids(const std::filesystem::path& mods_folder, std::string_view loader,
                            std::span<const Installed> installed, const ModPlan& plan,
                            const std::filesystem::path& staging) {
    if (loader != "fabric" || plan.mods.empty()) return {};
    std::map<std::string, std::string> owners;
    for (const auto& mod : installed) {
        // Disabled files and those the plan replaces do not count, so a new version may carry the
        // id of the one it takes over from.
        if (!mod.enabled) continue;
        if (std::ranges::any_of(plan.replacements,
                                [&](const Installed& r) { return r.file_name == mod.file_name; }))
            continue;
        VARUNO_TRY(path, platform::resolve_safe_path(mods_folder, mod.file_name));
        auto id = read_mod_jar_info(path);
        // A JAR whose id cannot be read takes no part in the comparison and does not stop the
        // change.
        if (!id) continue;
        // emplace leaves an existing owner in place. If a.jar and b.jar both give "x", the second
        // call finds a.jar, and the message can name both files.
        auto [at, fresh] = owners.emplace(*id, mod.file_name);
        if (!fresh)
            return fail(at->second + "과 " + mod.file_name +
                        std::string(message::same_fabric_id_installed));
    }
    for (const auto& planned : plan.mods) {
        // Such a file may have given its id in the loop above and would then clash with itself.
        if (planned.already_installed) continue;
        VARUNO_TRY(path, platform::resolve_safe_path(staging, planned.file_name));
        auto id = read_mod_jar_info(path);
        if (!id) continue;
        auto [at, fresh] = owners.emplace(*id, planned.file_name);
        if (!fresh)
            return fail(at->second + "과 " + planned.file_name +
                        std::string(message::same_fabric_id_planned));
    }
    return {};
}

Result<std::optional<std::string>> apply_mod_plan(const storage::StoragePaths& paths,
                                                  const ModPlan& plan,
                                                  const std::filesystem::path& staging,
                                                  const StepHook& step) {
    VARUNO_TRY(instance, instances::load_instance(paths, plan.instance_id));
    VARUNO_TRY(installed, installed_mod_files(paths, plan.instance_id));
    VARUNO_CHECK(apply_mod_pins(plan.action, installed, plan.mods, plan.replacements));
    // The plan was made for one state of the folder and instance. If the revision differs, its
    // replacements and dependencies may no longer fit, so it is refused before anything is
    // written.
    VARUNO_TRY(revision, mods_revision(paths, instance));
    if (revision != plan.revision) return fail(std::string(message::apply_revision_changed));
    VARUNO_TRY(mods_folder, resolve_mods_folder(paths, instance));
    VARUNO_CHECK(check_fabric_mod_ids(mods_folder, instance.loader, installed, plan, staging));
    // Created only after the checks, so a plan refused by them leaves no new folder behind.
    VARUNO_CHECK(platform::create_folders(mods_folder));
    VARUNO_TRY(journal, platform::resolve_safe_path(mods_folder, kJournalFileName));
    VARUNO_TRY(before, read_journal_text(journal));
    VARUNO_TRY(entries, read_mods_journal(mods_folder));
    // The earlier text is kept raw, as read, while the later one is written from parsed entries.
    // write_mod_files must put exactly this later text on disk, because recovery compares it
    // whole.
    Pending pending{.instance_id = plan.instance_id,
                    .files = {},
                    .before = std::move(before),
                    .after = write_mods_journal(journal_after_plan(std::move(entries), plan))};
    // Files that were installed already are left out because a rollback deletes whatever the
    // record lists. They still reach the journal through journal_after_plan.
    for (const auto& file : plan.mods)
        if (!file.already_installed) pending.files.push_back(file);
    // Placement finds files in staging by name, so the record does without their local source.
    for (auto& file : pending.files) file.local_source.reset();

    VARUNO_TRY(pending_path, pending_journal_path(paths, plan.instance_id));
    // Writing over an existing record would lose the only description of an earlier unfinished
    // change.
    if (exists_no_follow(pending_path)) return fail(std::string(message::recover_first));
    mark(step, apply_step::checked, pending_path);
    // Must come before the first file is placed; a kill after that point would otherwise leave
    // files that nothing accounts for.
    VARUNO_CHECK(write_pending(pending_path, pending));
    mark(step, apply_step::pending_written, pending_path);

    std::vector<Planned> placed;
    auto written =
        write_mod_files(pending.files, pending.after, mods_folder, staging, placed, journal, step);
    if (written) {
        // The change is complete either way: a record left behind is rolled forward later.
        if (::unlink(pending_path.c_str()) != 0)
            return std::optional<std::string>(std::string(message::pending_left));
        mark(step, apply_step::pending_removed, pending_path);
        return std::optional<std::string>{};
    }
    Pending undo = pending;
    // If the plan holds a.jar and b.jar and a foreign b.jar already lies in the folder, only a.jar
    // was placed. With this shorter list the rollback deletes a.jar and never looks at b.jar; the
    // full list would make it stop there, or delete a file of equal content.
    undo.files = std::move(placed);
    VARUNO_CHECK(write_pending(pending_path, undo));
    // When the undo works, the caller gets the error that stopped the placing; when it fails, the
    // undo's own error is answered instead.
    VARUNO_CHECK(recover_mod_install(paths, plan.instance_id));
    return std::unexpected(written.error());
}

Status recover_mod_install(const storage::StoragePaths& paths, std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    // Without a listing, the mods folder is resolved from the instance alone.
    return recover_stored(paths, instance, nullptr);
}

Status recover_mod_install(const storage::StoragePaths& paths, const instances::Instance& instance,
                           const instances::InstanceIndex& listed) {
    return recover_stored(paths, instance, &listed);
}

Status write_journal_file(const std::filesystem::path& journal, std::string_view text,
                          const StepHook& step) {
    // The name is chosen here rather than by the writer so that the hook can be told which file to
    // look at.
    const std::string temporary = temporary_name();
    return platform::write_file_atomic(journal, text, temporary, 0666, [&] {
        mark(step, apply_step::journal_temporary_written, journal.parent_path() / temporary);
    });
}

bool is_placed_temporary_name(std::string_view name) {
    return base::is_uuid_between(name, kPlacedTempPrefix, kPlacedTempSuffix);
}

std::vector<std::filesystem::path> placed_temporaries(const std::filesystem::path& mods_folder) {
    return platform::uuid_named_files(mods_folder, kPlacedTempPrefix, kPlacedTempSuffix);
}

// Must not run while an apply works in this folder: its live temporaries carry the same kind of
// name and would be deleted before they are placed.
std::uint64_t remove_placed_temporaries(const std::filesystem::path& mods_folder) {
    return platform::remove_uuid_named_files(mods_folder, kPlacedTempPrefix, kPlacedTempSuffix);
}

}  // namespace varuno::mods
