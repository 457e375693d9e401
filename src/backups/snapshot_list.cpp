/*
 * Lists a target's snapshots by reading every UUID-named folder and filtering on the manifest's
 * own kind and target, since the folder name does not tell whose snapshot it is. A snapshot that
 * fails to read is reported beside the list and does not end it. Archiving checks the same
 * ownership and then moves the whole folder with one rename.
 */
#include "backups/snapshot_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>

#include "backups/backup_target.hpp"
#include "backups/backup_walk.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "platform/dir_listing.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"

namespace varuno::backups {

Result<SnapshotList> list_snapshots(const storage::StoragePaths& paths, std::string_view kind,
                                    std::string_view id) {
    // Only success matters here: a target whose entity does not load gives an error, not an empty
    // list.
    VARUNO_CHECK(load_backup_entity(paths, kind, id));
    VARUNO_TRY(folder, snapshots_dir(paths));
    SnapshotList list;
    struct stat status {};
    // Before the first snapshot the folder may not exist, which means an empty list.
    if (::stat(folder.c_str(), &status) != 0) return list;
    VARUNO_TRY(listing, platform::open_listing_no_follow(folder));
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, so errno must be cleared before
        // each call to tell them apart.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) {
            if (errno != 0) return fail_os();
            break;
        }
        auto name = base::decode_output_line(entry->d_name);
        // Staging folders fail this test because of their prefix.
        if (base::parse_uuid(name)) names.push_back(std::move(name));
    }
    for (const auto& name : names) {
        auto snapshot = read_snapshot(paths, name);
        if (!snapshot) {
            // Removed meanwhile: not a damaged snapshot, just no longer there.
            struct stat gone {};
            if (::lstat((folder / name).c_str(), &gone) != 0 && errno == ENOENT) continue;
            list.unreadable.push_back({name, snapshot.error().message});
            continue;
        }
        if (snapshot->summary.kind == kind && snapshot->summary.target_id == id)
            list.summaries.push_back(std::move(snapshot->summary));
    }
    // Times are compared as text, and snapshots with equal times keep the order in which the
    // folder was read.
    std::ranges::stable_sort(list.summaries, [](const Summary& a, const Summary& b) {
        return a.created_at > b.created_at;
    });
    return list;
}

std::string unreadable_notice(const std::vector<UnreadableSnapshot>& unreadable) {
    std::string named;
    for (const auto& entry : unreadable) {
        if (!named.empty()) named += ", ";
        named += fmt::format("{} ({})", entry.id, entry.reason);
    }
    return fmt::format(fmt::runtime(sentence::unreadable_skipped), unreadable.size(), named);
}

Status archive_snapshot(const storage::StoragePaths& paths, std::string_view kind,
                        std::string_view target_id, std::string_view snapshot_id) {
    VARUNO_TRY(snapshot, read_snapshot(paths, snapshot_id));
    // Tested before anything moves, so an id belonging to another target cannot be archived
    // through this one.
    if (snapshot.summary.kind != kind || snapshot.summary.target_id != target_id)
        return fail(std::string(sentence::other_target));
    VARUNO_TRY(folder, snapshot_dir(paths, snapshot_id));
    VARUNO_CHECK(walk_backup_tree(folder, false));
    VARUNO_TRY(trash, platform::resolve_safe_path(paths.data_root, "trash"));
    VARUNO_TRY(destination, platform::resolve_safe_path(trash, platform::new_uuid_v4()));
    VARUNO_CHECK(platform::rename_no_replace(folder, destination));
    // Syncs the folder the snapshot left, so that its removal from the listing lasts.
    return platform::fsync_dir(folder.parent_path());
}

}  // namespace varuno::backups
