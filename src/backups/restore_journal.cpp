#include "backups/restore_journal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "backups/backup_target.hpp"
#include "backups/backup_walk.hpp"
#include "backups/protection_in_place.hpp"
#include "backups/restore.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "platform/dir_listing.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"
#include "platform/tree_removal.hpp"

namespace varuno::backups {

namespace {

Status delete_journal(const storage::StoragePaths& paths, const Journal& journal) {
    VARUNO_TRY(path, restore_journal_path(paths, journal.id));
    if (::unlink(path.c_str()) != 0) return fail_os();
    return platform::fsync_dir(path.parent_path());
}

Result<std::filesystem::path> side_folder(const std::filesystem::path& parent, std::string_view id,
                                          std::string_view suffix) {
    return platform::resolve_safe_path(parent, fmt::format("{}{}{}", kSidePrefix, id, suffix));
}

// A tree nobody needs that stays for now, named with the system's reason.
void tell_kept(const BackupContext& context, const std::filesystem::path& path,
               const Failure& failure) {
    context.tell(fmt::format(
        fmt::runtime(sentence::set_aside_kept),
        fmt::format("{} ({})", base::decode_output_line(path.string()), failure.message)));
}

enum class TreePass { check, remove };

// One pass over a tree with one folder open at a time: checking refuses a link or a special
// file anywhere; removing unlinks every entry (a link itself, never what it names), then the
// emptied folders. Both passes open a folder the user made read-only to its owner before it is
// entered: the tree is removed whole. `files_gone` runs once the top folder's own files are
// removed.
Status pass_over_tree(const std::filesystem::path& folder, TreePass pass, std::size_t depth,
                      const std::function<void()>& files_gone = {}) {
    if (depth > kRemovalDepthLimit) return fail(std::string(sentence::walk_limit));
    std::vector<std::string> folders;
    VARUNO_CHECK(each_entry(
        folder, [&](int parent, const std::string& entry, const struct stat& status) -> Status {
            if (S_ISDIR(status.st_mode)) {
                VARUNO_CHECK(platform::open_folder_to_owner(parent, entry.c_str(), status));
                folders.push_back(entry);
            } else if (pass == TreePass::check) {
                if (!S_ISREG(status.st_mode))
                    return fail(fmt::format(fmt::runtime(sentence::link_or_special),
                                            base::decode_output_line((folder / entry).string())));
            } else if (::unlinkat(parent, entry.c_str(), 0) != 0 && errno != ENOENT) {
                return fail_os();
            }
            return {};
        }));
    if (files_gone) files_gone();
    for (const auto& name : folders) {
        const auto path = folder / name;
        VARUNO_CHECK(pass_over_tree(path, pass, depth + 1));
        if (pass == TreePass::remove && ::rmdir(path.c_str()) != 0 && errno != ENOENT)
            return fail_os();
    }
    return {};
}

const TreeMismatch kAnyMismatch{"", "", ""};

// The snapshot `id` of the journal's target while it is listed and its data verifies.
std::optional<Snapshot> verified_listed_snapshot(const BackupContext& context,
                                                 const Journal& journal, const std::string& id) {
    auto stored = read_snapshot(context.storage, id);
    auto snapshot = stored ? snapshot_on_disk(*stored) : stored;
    if (!snapshot || snapshot->summary.kind != journal.kind ||
        snapshot->summary.target_id != journal.target_id)
        return std::nullopt;
    auto folder = snapshot_dir(context.storage, id);
    if (!folder) return std::nullopt;
    auto data = platform::resolve_safe_path(*folder, kDataFolder);
    if (!data || !match_snapshot_tree(*data, *snapshot, kAnyMismatch, false)) return std::nullopt;
    return std::move(*snapshot);
}

// Whether the copy a rollback set aside can be made again from a listed snapshot: a restore's
// copy holds exactly the snapshot it put in place; a protective change's is the copy it rebuilt
// from its protection snapshot and changed, untouched since.
bool is_copy_of_listed_snapshot(const BackupContext& context, const Journal& journal,
                                const std::filesystem::path& copy) {
    if (!exists_following(copy)) return false;
    if (journal.protection_id && journal.copy_print) {
        auto print = copy_print(copy);
        return print && *print == *journal.copy_print &&
               verified_listed_snapshot(context, journal, *journal.protection_id);
    }
    auto kind = target_kind(journal.kind);
    if (!journal.backup_id || !kind) return false;
    auto snapshot = verified_listed_snapshot(context, journal, *journal.backup_id);
    // The server's licence acceptance in the copy came from the live folder, which has its own.
    return snapshot && match_snapshot_tree(copy, *snapshot, kAnyMismatch, (*kind)->keeps_root_eula);
}

// The bytes of the files below a folder, for a sentence that names it.
std::uint64_t tree_bytes(const std::filesystem::path& folder) {
    auto prints = tree_prints(folder);
    if (!prints) return 0;
    std::uint64_t bytes = 0;
    for (const auto& [relative, print] : *prints)
        if (S_ISREG(print.mode)) bytes += print.size;
    return bytes;
}

// The journal ids named by the files under `backups`, whatever their content.
std::vector<std::string> journal_ids(const std::filesystem::path& backups,
                                     std::vector<std::string>* names) {
    std::vector<std::string> ids;
    auto listing = platform::open_listing_no_follow(backups);
    if (!listing) return ids;
    while (const dirent* entry = ::readdir(listing->get())) {
        auto name = base::decode_output_line(entry->d_name);
        if (!name.starts_with(kJournalPrefix) || !name.ends_with(kJournalSuffix)) continue;
        ids.push_back(name.substr(kJournalPrefix.size(),
                                  name.size() - kJournalPrefix.size() - kJournalSuffix.size()));
        if (names) names->push_back(std::move(name));
    }
    return ids;
}

Result<Journal> read_journal(const storage::StoragePaths& paths, std::string_view id) {
    VARUNO_CHECK(base::parse_uuid(id));
    VARUNO_TRY(path, restore_journal_path(paths, id));
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return fail_os();
    if (static_cast<std::uint64_t>(status.st_size) > kJournalLimit)
        return fail(std::string(sentence::journal_too_large));
    VARUNO_TRY(text, platform::read_whole_file(path, kJournalLimit, sentence::journal_too_large));
    VARUNO_TRY(journal, record::read<Journal>(text));
    if (journal.id != id) return fail(std::string(sentence::journal_id_differs));
    return journal;
}

// Puts the old record back and clears the stage: the old content is at the target by now.
Status finish_rollback(const BackupContext& context, const Journal& journal,
                       const SidePaths& side) {
    VARUNO_CHECK(restore_target_record(context.storage, journal.kind, journal.target_id,
                                       journal.before, RecordWrite::rollback));
    context.step(step::rollback_record_written, side.target);
    VARUNO_CHECK(remove_restore_tree(side.stage));
    context.step(step::rollback_stage_removed, side.stage);
    return {};
}

Status roll_back(const BackupContext& context, const Journal& journal, const SidePaths& side) {
    const bool original = exists_following(side.original);
    const bool stage = exists_following(side.stage);
    const bool marked = journal.rolling_back.value_or(false);
    if (!original && !stage && !(marked && exists_following(side.target)))
        return fail(std::string(sentence::side_folders_gone));
    if (!marked) {
        auto rolling = journal;
        rolling.rolling_back = true;
        VARUNO_TRY(path, restore_journal_path(context.storage, journal.id));
        VARUNO_CHECK(write_restore_journal(rolling, path));
        context.step(step::rollback_started, path);
    }
    if (original) {
        if (exists_following(side.target)) {
            VARUNO_TRY(interrupted,
                       side_folder(side.target.parent_path(), journal.id, kInterruptedSuffix));
            if (exists_following(interrupted))
                return fail(std::string(sentence::interrupted_exists));
            VARUNO_CHECK(move_within_parent(side.target, interrupted));
            context.step(step::rollback_set_aside, interrupted);
        }
        VARUNO_CHECK(move_within_parent(side.original, side.target));
        context.step(step::rollback_original_back, side.target);
    }
    return finish_rollback(context, journal, side);
}

// After a durable rollback: the copy set aside goes when the snapshot can make it again; a
// protective change's copy that stays is named with its size.
Status discard_restored_copy(const BackupContext& context, const Journal& journal,
                             const SidePaths& side, const std::filesystem::path& discarded) {
    VARUNO_TRY(interrupted,
               side_folder(side.target.parent_path(), journal.id, kInterruptedSuffix));
    if (!exists_following(interrupted)) return {};
    if (!is_copy_of_listed_snapshot(context, journal, interrupted)) {
        // A restore's copy is the snapshot's content, kept as it always was; a protective
        // change's holds what the user may have changed in it since.
        if (!journal.copy_print) return {};
        context.tell(fmt::format(
            fmt::runtime(sentence::interrupted_copy_kept),
            fmt::format("{} ({:.1f} MiB)", base::decode_output_line(interrupted.string()),
                        static_cast<double>(tree_bytes(interrupted)) / (1024.0 * 1024.0))));
        return {};
    }
    VARUNO_CHECK(move_within_parent(interrupted, discarded));
    context.step(step::rollback_copy_discarded, discarded);
    return {};
}

}  // namespace

Status move_within_parent(const std::filesystem::path& from, const std::filesystem::path& to) {
    VARUNO_CHECK(platform::rename_no_replace(from, to));
    return platform::fsync_dir(to.parent_path());
}

bool exists_following(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

Result<std::filesystem::path> restore_journal_path(const storage::StoragePaths& paths,
                                                   std::string_view id) {
    VARUNO_CHECK(base::parse_uuid(id));
    VARUNO_TRY(backups, backups_dir(paths));
    return platform::resolve_safe_path(backups,
                                       fmt::format("{}{}{}", kJournalPrefix, id, kJournalSuffix));
}

Status write_restore_journal(const Journal& journal, const std::filesystem::path& path) {
    return platform::write_file_atomic(path, record::write(journal));
}

Result<std::string> copy_print(const std::filesystem::path& copy) {
    VARUNO_TRY(prints, tree_prints(copy));
    std::string text;
    for (const auto& [relative, print] : prints)
        text += fmt::format("{} {} {} {} {} {} {}\n", relative.size(), relative, print.inode,
                            print.modified_ns, print.changed_ns, print.size, print.mode);
    return platform::digest_hex(platform::HashKind::sha256, text);
}

Result<SidePaths> restore_side_paths(const storage::StoragePaths& paths, const Journal& journal) {
    VARUNO_CHECK(base::parse_uuid(journal.id));
    VARUNO_TRY(target, backup_source_dir(paths, journal.kind, journal.target_id));
    if (!target.has_parent_path() || target.parent_path() == target)
        return fail(std::string(sentence::no_parent));
    const auto parent = target.parent_path();
    VARUNO_TRY(stage, side_folder(parent, journal.id, kStageSuffix));
    VARUNO_TRY(original, side_folder(parent, journal.id, kOriginalSuffix));
    return SidePaths{std::move(target), std::move(stage), std::move(original)};
}

Status remove_restore_tree(const std::filesystem::path& path) {
    if (!exists_following(path)) return {};
    VARUNO_TRY(status, ensure_plain_entry(path));
    VARUNO_CHECK(platform::open_folder_to_owner(AT_FDCWD, path.c_str(), status));
    VARUNO_CHECK(pass_over_tree(path, TreePass::check, 0));
    VARUNO_CHECK(pass_over_tree(path, TreePass::remove, 0));
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return fail_os();
    return {};
}

Status remove_discarded_tree(const BackupContext& context, const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? Status{} : fail_os();
    VARUNO_CHECK(platform::open_folder_to_owner(AT_FDCWD, path.c_str(), status));
    VARUNO_CHECK(pass_over_tree(path, TreePass::remove, 0, [&] {
        context.step(step::discarded_tree_removing, path);
    }));
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return fail_os();
    return {};
}

void discard_tree(const BackupContext& context, const std::filesystem::path& path) {
    if (auto removed = remove_discarded_tree(context, path); !removed)
        tell_kept(context, path, removed.error());
}

Status settle_restore(const BackupContext& context, const Journal& journal,
                      std::vector<std::filesystem::path>* deferred) {
    VARUNO_TRY(side, restore_side_paths(context.storage, journal));
    VARUNO_TRY(discarded, side_folder(side.target.parent_path(), journal.id, kDiscardedSuffix));
    const bool in_place = journal.protection_in_place.value_or(false);
    if (journal.committed) {
        if (in_place) {
            VARUNO_CHECK(adopt_original(context, journal, side));
        } else if (exists_following(side.original)) {
            // Checked where it stands, then moved aside whole: the removal needs no journal.
            VARUNO_CHECK(ensure_plain_entry(side.original));
            VARUNO_CHECK(pass_over_tree(side.original, TreePass::check, 0));
            VARUNO_CHECK(move_within_parent(side.original, discarded));
        }
        context.step(step::settle_original_removed, side.original);
        VARUNO_CHECK(remove_restore_tree(side.stage));
        context.step(step::settle_stage_removed, side.stage);
    } else {
        VARUNO_CHECK(roll_back(context, journal, side));
        if (in_place) copy_protection(context, journal);
        VARUNO_CHECK(discard_restored_copy(context, journal, side, discarded));
    }
    VARUNO_CHECK(delete_journal(context.storage, journal));
    if (!exists_following(discarded)) return {};
    if (deferred) {
        deferred->push_back(std::move(discarded));
        return {};
    }
    // The swap is settled whatever the removal says; the next start tries what is left again.
    discard_tree(context, discarded);
    return {};
}

Result<std::vector<RecoveryFailure>> recover_interrupted_restore(const BackupContext& context) {
    VARUNO_TRY(backups, backups_dir(context.storage));
    VARUNO_CHECK(platform::open_listing_no_follow(backups));
    std::vector<std::string> names;
    const auto ids = journal_ids(backups, &names);
    std::vector<RecoveryFailure> failures;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        RecoveryFailure failure{names[i], {}, {}, {}};
        auto journal = read_journal(context.storage, ids[i]);
        if (!journal) {
            failure.message = journal.error().message;
            failures.push_back(std::move(failure));
            continue;
        }
        if (auto settled = settle_restore(context, *journal); !settled) {
            failure.kind = journal->kind;
            failure.target_id = journal->target_id;
            failure.message = settled.error().message;
            failures.push_back(std::move(failure));
        }
    }
    return failures;
}

Status recover_target_restores(const BackupContext& context, std::string_view kind,
                               std::string_view id) {
    VARUNO_TRY(backups, backups_dir(context.storage));
    for (const auto& journal_id : journal_ids(backups, nullptr)) {
        auto journal = read_journal(context.storage, journal_id);
        // A journal that does not read names no target; start-up reported it.
        if (!journal || journal->kind != kind || journal->target_id != id) continue;
        VARUNO_CHECK(settle_restore(context, *journal));
    }
    return {};
}

std::string recovery_notice(const RecoveryFailure& failure) {
    const auto subject = failure.target_id.empty()
                             ? failure.journal
                             : fmt::format("{} {}", failure.kind, failure.target_id);
    return fmt::format(fmt::runtime(sentence::recovery_failed),
                       fmt::format("{} ({})", subject, failure.message));
}

std::vector<std::filesystem::path> restore_leftovers(const storage::StoragePaths& paths) {
    std::vector<std::filesystem::path> found;
    auto backups = backups_dir(paths);
    auto folders = backup_source_dirs(paths);
    if (!backups || !folders) return found;
    const auto named = journal_ids(*backups, nullptr);
    // Each parent once, in the order first met: a set beside the list, not a search of it.
    std::vector<std::filesystem::path> parents;
    std::set<std::string> seen;
    for (const auto& folder : *folders) {
        auto parent = folder.parent_path();
        if (seen.insert(parent.native()).second) parents.push_back(std::move(parent));
    }
    for (const auto& parent : parents) {
        auto listing = platform::open_listing_no_follow(parent);
        if (!listing) continue;
        while (const dirent* entry = ::readdir(listing->get())) {
            const std::string_view name = entry->d_name;
            if (!name.starts_with(kSidePrefix)) continue;
            const bool discarded = name.ends_with(kDiscardedSuffix);
            const auto suffix = discarded ? kDiscardedSuffix : kStageSuffix;
            if (!discarded && !name.ends_with(kStageSuffix)) continue;
            const auto id = name.substr(kSidePrefix.size(),
                                        name.size() - kSidePrefix.size() - suffix.size());
            if (!base::parse_uuid(id) || std::ranges::find(named, id) != named.end()) continue;
            found.push_back(parent / name);
        }
    }
    return found;
}

std::size_t sweep_restore_stages(const BackupContext& context) {
    std::size_t left = 0;
    for (const auto& path : restore_leftovers(context.storage)) {
        const bool discarded = path.filename().native().ends_with(kDiscardedSuffix);
        auto removed = discarded ? remove_discarded_tree(context, path) : remove_restore_tree(path);
        if (removed) continue;
        tell_kept(context, path, removed.error());
        ++left;
    }
    return left;
}

}  // namespace varuno::backups
