/*
 * Builds a snapshot in a staging folder beside the published ones and makes it visible with a
 * single rename, so a listing never meets a half-copied snapshot under its final name.
 * create_snapshot walks the source tree, copies each file through copy_file_hashed, lets
 * complete_manifest fill in the record, then syncs, writes the manifest and renames, in that
 * order. StagingOwner removes the staging folder on an early return. Staging folders left by a
 * process that stopped midway are found and removed by the two functions at the end.
 */
#include "backups/snapshot_create.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <limits>

#include "backups/backup_target.hpp"
#include "backups/restore_journal.hpp"
#include "base/failure_text.hpp"
#include "base/record.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "platform/base64.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"

namespace varuno::backups {

namespace {

// Steps over whole UTF-8 sequences, so the description limit counts characters and not bytes: 160
// Hangul syllables take 480 bytes and still pass.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) i += base::utf8_step(text, i).length;
    return count;
}

// Removes a staging folder this creation made, unless the creation got to publish it.
struct StagingOwner {
    std::filesystem::path folder;
    bool published = false;
    ~StagingOwner() {
        if (published || folder.empty()) return;
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do. What stays behind keeps its staging name, so
        // sweep_snapshot_staging can find it later.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

bool is_uuid_text(std::string_view text) {
    return base::parse_uuid(text).has_value();
}

}  // namespace

Result<std::string> hash_backup_file(const std::filesystem::path& path) {
    return base::told(base::Trouble::read, base::decode_output_line(path.string()),
                      platform::hash_file_hex(platform::HashKind::sha256, path));
}

// The path is looked up again after the failure, so the answer describes the source as it is now.
// lstat does not follow links: a link whose target is missing still counts as present and gets the
// read message with its cause.
Failure source_trouble(const std::filesystem::path& source, Failure cause) {
    const auto shown = base::decode_output_line(source.string());
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0 && errno == ENOENT)
        return Failure(fmt::format(fmt::runtime(sentence::source_gone), shown));
    return base::told(base::Trouble::read, shown, std::move(cause));
}

Result<CopiedFile> copy_file_hashed(const std::filesystem::path& source, std::uint64_t expected,
                                    const std::filesystem::path& destination,
                                    const std::function<void(std::uint64_t)>& tick,
                                    SourceCheck check, unsigned create_mode) {
    auto status = ensure_plain_entry(source);
    if (!status) return std::unexpected(source_trouble(source, std::move(status).error()));
    // Tested before anything is created, so a source that is no regular file, or whose size
    // differs from the walk's, leaves no destination behind.
    if (!S_ISREG(status->st_mode) || static_cast<std::uint64_t>(status->st_size) != expected)
        return fail(std::string(sentence::source_size_changed));
    VARUNO_CHECK(platform::create_folders(destination.parent_path()));
    // The entry can be replaced between the test above and this open. Without O_NONBLOCK, opening
    // a FIFO put there would wait for a writer.
    auto in = platform::open_no_follow(source, O_RDONLY | O_NONBLOCK);
    if (!in) return std::unexpected(source_trouble(source, Failure(os_error_text(in.error()))));
    // O_EXCL makes an existing destination an error, so a copy never overwrites a file or mixes
    // with its old content.
    VARUNO_TRY(out, platform::open_file(destination, O_WRONLY | O_CREAT | O_EXCL, create_mode));
    platform::Hasher hasher(platform::HashKind::sha256);
    thread_local std::array<char, kCopyBuffer> buffer;
    std::uint64_t total = 0;
    // A failure of the copy's side is its own; only a read of the source is the source's.
    bool copying_failed = false;
    auto read = platform::read_chunks(in->fd.get(), buffer, [&](std::string_view chunk) -> Status {
        // Set on entry and cleared only at the end, so every early return below leaves it true.
        // After a failed read_chunks it tells an error of this callback from an error of reading
        // the source.
        copying_failed = true;
        total += chunk.size();
        // Tested before the write: with 100 bytes expected, a chunk that brings the total to 120
        // stops the copy and is not written.
        if (total > expected) return fail(std::string(sentence::source_size_changed));
        VARUNO_CHECK(platform::write_all(out.get(), chunk));
        hasher.update(chunk);
        tick(chunk.size());
        copying_failed = false;
        return {};
    });
    if (!read && copying_failed) return std::unexpected(std::move(read).error());
    if (!read) return std::unexpected(source_trouble(source, std::move(read).error()));
    // Closed before the copy is hashed through its path, so an error that only shows at close ends
    // the copy here.
    VARUNO_CHECK(out.close());
    auto digest = hasher.finish_hex();
    // The callback catches a source that grew; this catches one that ended early.
    if (total != expected) return fail(std::string(sentence::integrity_failed));
    VARUNO_TRY(copied, hash_backup_file(destination));
    if (copied != digest) return fail(std::string(sentence::integrity_failed));
    // Finds a source rewritten during the copy with its size unchanged, which the byte count
    // cannot show.
    if (check == SourceCheck::read_again) {
        auto again = hash_backup_file(source);
        if (!again) return std::unexpected(source_trouble(source, std::move(again).error()));
        if (*again != digest) return fail(std::string(sentence::integrity_failed));
    }
    return CopiedFile{std::move(digest), expected};
}

unsigned copy_create_mode(std::uint32_t bits) {
    // For example, 0755 gives 0044 | 0600 = 0644, and a read-only 0400 becomes 0600.
    return (bits & 0066) | 0600;
}

Result<std::uint64_t> tree_total(const BackupTree& tree) {
    std::uint64_t total = 0;
    for (const auto& [path, size] : tree.files) {
        // Compares with the room left below the maximum, because adding first would wrap to a
        // small total.
        if (size > std::numeric_limits<std::uint64_t>::max() - total)
            return fail(std::string(sentence::size_overflow));
        total += size;
    }
    return total;
}

// `keys` must come from manifest_keys for this same tree, since keys.at throws on a path it lacks.
// `snapshot.files` must be full already, because the file count is taken from it.
void complete_manifest(Snapshot& snapshot, const SnapshotRequest& request, const std::string& id,
                       nlohmann::ordered_json entity, const BackupTree& tree,
                       const std::map<std::string, std::string>& keys, std::uint64_t total) {
    auto& summary = snapshot.summary;
    summary.automatic = request.automatic;
    // Left unset when false, so the manifest of an ordinary snapshot does not carry the field.
    if (request.protective) summary.protective = true;
    summary.id = id;
    summary.target_id = request.id;
    summary.kind = request.kind;
    auto name = entity.find("name");
    summary.name = name != entity.end() && name->is_string() ? name->get<std::string>() : "백업";
    summary.created_at = record::format_time(std::chrono::system_clock::now());
    summary.description = request.description;
    summary.bytes = total;
    summary.file_count = snapshot.files.size();
    auto offline = entity.find("offline_mode");
    summary.offline_mode = offline != entity.end() && offline->is_boolean() && offline->get<bool>();
    snapshot.entity = std::move(entity);
    for (const auto& folder : tree.directories) snapshot.directories.push_back(keys.at(folder));
    // check_manifest_totals looks folders up by binary search, and the keys may sort differently
    // from the paths they were made from.
    std::ranges::sort(snapshot.directories);
    snapshot.modes.emplace();
    // The root has bits but is not among the tree's paths, so it has no entry in `keys` and stands
    // under its own key.
    for (const auto& [path, mode] : tree.modes)
        snapshot.modes->emplace(path == kRootKey ? path : keys.at(path), mode);
    for (const auto& [path, key] : keys) {
        // A path that is its own key needs no raw name. With only such paths the map stays absent.
        if (path == key) continue;
        if (!snapshot.raw_names) snapshot.raw_names.emplace();
        snapshot.raw_names->emplace(key, platform::base64_encode(path));
    }
}

Result<Summary> create_snapshot(const BackupContext& context, const SnapshotRequest& request,
                                const BackupProgress& progress, std::string_view given_id) {
    if (character_count(request.description) > kDescriptionLimit)
        return fail(std::string(sentence::description_too_long));
    if (request.kind == kServerKind && context.recover_server_settings)
        VARUNO_CHECK(context.recover_server_settings(request.id));
    VARUNO_TRY(source, backup_source_dir(context.storage, request.kind, request.id));
    VARUNO_TRY(entity, load_backup_entity(context.storage, request.kind, request.id));
    VARUNO_TRY(kind, target_kind(request.kind));
    VARUNO_TRY(tree, walk_backup_tree(source, kind->keeps_root_eula));
    // The walk tests its bound per folder; what it found in full must still be readable later.
    if (tree.files.size() + tree.directories.size() > kEntryLimit)
        return fail(std::string(sentence::walk_limit));
    VARUNO_CHECK(ensure_worlds_closed(source, tree));
    VARUNO_TRY(total, tree_total(tree));
    // A volume query that fails counts as no space. The sum saturates, so a huge total cannot wrap
    // round to a small requirement and pass.
    auto space = context.volume(context.storage.data_root);
    if (!space || space->available < saturating_add(total, kSpaceMargin))
        return fail(std::string(sentence::no_space));

    const auto id = given_id.empty() ? platform::new_uuid_v4() : std::string(given_id);
    // Also tests that the id is a UUID, before the staging path is built from it.
    VARUNO_TRY(final_dir, snapshot_dir(context.storage, id));
    VARUNO_TRY(snapshots, snapshots_dir(context.storage));
    // The staging folder shares its parent with the final one, so publishing is a rename within
    // one folder. Its prefix keeps the name from parsing as a UUID, which is why list_snapshots
    // skips it.
    VARUNO_TRY(staging, platform::resolve_safe_path(snapshots, std::string(kStagingPrefix) + id));
    VARUNO_TRY(copy_root, platform::resolve_safe_path(staging, kDataFolder));
    // Declared before the folders are created, so a creation that fails halfway is removed too.
    StagingOwner owner{staging};
    VARUNO_CHECK(platform::create_folders(copy_root));
    // No copied folder is more open to others than the folder it copies.
    const auto closed = [&](const std::filesystem::path& path, std::string_view relative) -> Status {
        // chmod is not subject to the process's mask, so the bits are exact. The owner always gets
        // full access, or nothing could be created inside: 0550 becomes 0750.
        if (::chmod(path.c_str(), (tree.modes.at(std::string(relative)) & 0077) | 0700) != 0)
            return fail_os();
        return {};
    };
    VARUNO_CHECK(closed(copy_root, kRootKey));

    using Steady = std::chrono::steady_clock;
    auto last_report = Steady::now();
    std::uint64_t copied = 0;
    progress(0, total, kCopyingMessage);
    // Folders come before files, so each has its final bits before any content is put in it. This
    // also keeps empty folders in the snapshot.
    for (const auto& folder : tree.directories) {
        VARUNO_TRY(path, resolve_backup_path(copy_root, folder));
        VARUNO_CHECK(platform::create_folders(path));
        VARUNO_CHECK(closed(path, folder));
    }
    const auto tick = [&](std::uint64_t chunk) {
        copied += chunk;
        // Bytes are counted on every chunk but reported only once the interval has passed. The
        // last chunks may go unreported; the closing call with total as both numbers covers them.
        if (Steady::now() - last_report <= kProgressInterval) return;
        progress(copied, total, kCopyingMessage);
        last_report = Steady::now();
    };
    const auto keys = manifest_keys(tree);
    Snapshot snapshot;
    for (const auto& [relative, size] : tree.files) {
        VARUNO_TRY(from, resolve_backup_path(source, relative));
        VARUNO_TRY(to, resolve_backup_path(copy_root, relative));
        VARUNO_TRY(file, copy_file_hashed(from, size, to, tick, SourceCheck::read_again,
                                          copy_create_mode(tree.modes.at(relative))));
        // Recorded only after the copy and the source both matched the digest. The manifest lists
        // the file under its key, while the copy on disk keeps its original name.
        snapshot.files.emplace(keys.at(relative), FileRecord{file.bytes, std::move(file.sha256)});
        context.step(step::snapshot_file_copied, to);
    }

    complete_manifest(snapshot, request, id, std::move(entity), tree, keys, total);

    // Every copy reaches the disk before the manifest that vouches for it: one flush of the
    // volume costs far less than one per file.
    VARUNO_CHECK(platform::sync_file_system(staging));
    VARUNO_TRY(manifest_text, write_snapshot_manifest(snapshot));
    VARUNO_TRY(manifest, platform::resolve_safe_path(staging, kManifestName));
    VARUNO_CHECK(platform::write_file_atomic(manifest, manifest_text));
    context.step(step::snapshot_manifest_written, manifest);
    // A fresh id never names an existing folder; a rename that would replace one fails instead.
    VARUNO_CHECK(platform::rename_no_replace(staging, final_dir));
    // The staging path no longer exists. If the sync below fails, the call reports it but the
    // published snapshot stays.
    owner.published = true;
    // Syncs the parent folder, because the rename is a change to its entries and not to the
    // snapshot's own files.
    VARUNO_CHECK(platform::fsync_dir(snapshots));
    context.step(step::snapshot_published, final_dir);
    progress(total, total, kDoneMessage);
    return snapshot.summary;
}

// A snapshots folder that cannot be resolved or opened gives an empty list, not an error.
std::vector<std::filesystem::path> snapshot_staging_leftovers(const storage::StoragePaths& paths) {
    std::vector<std::filesystem::path> leftovers;
    auto folder = snapshots_dir(paths);
    if (!folder) return leftovers;
    auto listing = platform::open_listing_no_follow(*folder);
    if (!listing) return leftovers;
    while (const dirent* entry = ::readdir(listing->get())) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kStagingPrefix)) continue;
        const auto id = name.substr(kStagingPrefix.size());
        // Staging folders are made only with UUID ids, so any other name behind the prefix is left
        // alone.
        if (!is_uuid_text(id)) continue;
        // A restore's protection snapshot waits here for its old folder while its journal stands.
        auto journal = restore_journal_path(paths, id);
        struct stat status {};
        if (journal && ::lstat(journal->c_str(), &status) == 0) continue;
        leftovers.push_back(*folder / name);
    }
    return leftovers;
}

// The list is complete before the first removal, so the folder is not changed while it is being
// read. One failed removal does not stop the rest.
std::size_t sweep_snapshot_staging(const storage::StoragePaths& paths) {
    std::size_t left = 0;
    for (const auto& path : snapshot_staging_leftovers(paths)) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error) ++left;
    }
    return left;
}

}  // namespace varuno::backups
