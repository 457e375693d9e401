#include "backups/protection_in_place.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "backups/restore.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "servers/run/server_marker.hpp"

namespace varuno::backups {

namespace {

// A server root's entries that stay with the live folder and never enter a snapshot.
constexpr std::array<std::string_view, 2> kLiveOnly = {kEulaFile, servers::kServerMarkerName};

Result<std::filesystem::path> staging_of(const storage::StoragePaths& paths,
                                         const std::string& id) {
    VARUNO_TRY(snapshots, snapshots_dir(paths));
    return platform::resolve_safe_path(snapshots, std::string(kStagingPrefix) + id);
}

}  // namespace

Result<bool> moves_into_snapshots(const std::filesystem::path& probe,
                                  const std::filesystem::path& staging) {
    // Without a rename that never replaces, the old folder is copied instead.
    if (::renameat2(AT_FDCWD, probe.c_str(), AT_FDCWD, staging.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS) return false;
        return fail_os();
    }
    VARUNO_CHECK(platform::rename_no_replace(staging, probe));
    return true;
}

bool fits_in_place(const BackupTree& tree, const TargetKind& kind,
                   const std::filesystem::path& target) {
    if ((tree.modes.at(std::string(kRootKey)) & 0700) != 0700) return false;
    for (const auto& folder : tree.directories)
        if ((tree.modes.at(folder) & 0700) != 0700) return false;
    if (!kind.keeps_root_eula) return true;
    for (const auto name : kLiveOnly) {
        struct stat status {};
        const auto path = target / name;
        if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return false;
    }
    return true;
}

Result<InPlaceProtection> describe_in_place(const BackupContext& context,
                                            const SnapshotRequest& request, const std::string& id,
                                            const std::filesystem::path& folder,
                                            nlohmann::ordered_json entity,
                                            const BackupProgress& progress) {
    VARUNO_TRY(kind, target_kind(request.kind));
    // Whatever changes after the walk shows when the folder is moved aside.
    TreePrints prints;
    VARUNO_TRY(tree, walk_backup_tree(folder, kind->keeps_root_eula, &prints));
    if (tree.files.size() + tree.directories.size() > kEntryLimit)
        return fail(std::string(sentence::walk_limit));
    VARUNO_CHECK(ensure_worlds_closed(folder, tree));
    VARUNO_TRY(total, tree_total(tree));

    using Steady = std::chrono::steady_clock;
    auto last_report = Steady::now();
    std::uint64_t hashed = 0;
    const auto keys = manifest_keys(tree);
    Snapshot snapshot;
    for (const auto& [relative, size] : tree.files) {
        VARUNO_TRY(path, resolve_backup_path(folder, relative));
        auto opened = platform::open_no_follow(path, O_RDONLY | O_NONBLOCK);
        // A file gone since the walk is a change of the folder; one its owner cannot read is
        // named.
        if (!opened && opened.error() == ENOENT) return fail(std::string(sentence::target_changed));
        if (!opened) return std::unexpected(source_trouble(path, Failure(os_error_text(opened.error()))));
        const auto seen = prints.find(relative);
        if (!S_ISREG(opened->status.st_mode) || seen == prints.end() ||
            entry_print(opened->status) != seen->second)
            return fail(std::string(sentence::target_changed));
        auto digest = platform::digest_open_file(opened->fd.get(), platform::HashKind::sha256);
        if (!digest) return std::unexpected(source_trouble(path, std::move(digest).error()));
        struct stat after {};
        if (::fstat(opened->fd.get(), &after) != 0) return fail_os();
        if (digest->bytes != size || entry_print(after) != seen->second)
            return fail(std::string(sentence::target_changed));
        snapshot.files.emplace(keys.at(relative), FileRecord{size, std::move(digest->hex)});
        hashed += size;
        if (Steady::now() - last_report > kProgressInterval) {
            progress(hashed, total, kPreparingMessage);
            last_report = Steady::now();
        }
    }
    complete_manifest(snapshot, request, id, std::move(entity), tree, keys, total);

    VARUNO_TRY(staging, staging_of(context.storage, id));
    VARUNO_CHECK(platform::create_folders(staging.parent_path()));
    if (::mkdir(staging.c_str(), 0700) != 0) return fail_os();
    VARUNO_TRY(text, write_snapshot_manifest(snapshot));
    VARUNO_TRY(manifest, platform::resolve_safe_path(staging, kManifestName));
    VARUNO_CHECK(platform::write_file_atomic(manifest, text));
    context.step(step::restore_protection_described, manifest);
    return InPlaceProtection{std::move(snapshot.summary), std::move(prints)};
}

Status adopt_original(const BackupContext& context, const Journal& journal, const SidePaths& side) {
    VARUNO_TRY(staging, staging_of(context.storage, journal.id));
    VARUNO_TRY(published, snapshot_dir(context.storage, journal.id));
    VARUNO_TRY(data, platform::resolve_safe_path(staging, kDataFolder));
    if (exists_following(side.original)) {
        VARUNO_TRY(manifest, platform::resolve_safe_path(staging, kManifestName));
        // The manifest is written before the journal; only a hand that removed it makes it
        // again, from the folder as it stands.
        if (!exists_following(manifest)) {
            VARUNO_CHECK(remove_restore_tree(staging));
            VARUNO_CHECK(describe_in_place(
                context,
                {journal.kind, journal.target_id, std::string(kProtectionDescription), false, true},
                journal.id, side.original, journal.before,
                [](std::uint64_t, std::uint64_t, std::string_view) {}));
        }
        VARUNO_TRY(kind, target_kind(journal.kind));
        if (kind->keeps_root_eula) {
            for (const auto name : kLiveOnly) {
                const auto path = side.original / name;
                if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail_os();
            }
        }
        VARUNO_CHECK(platform::rename_no_replace(side.original, data));
        VARUNO_CHECK(platform::fsync_dir(staging));
        VARUNO_CHECK(platform::fsync_dir(side.original.parent_path()));
        context.step(step::settle_protection_filled, data);
    }
    if (exists_following(data) && !exists_following(published)) {
        VARUNO_CHECK(platform::rename_no_replace(staging, published));
        VARUNO_CHECK(platform::fsync_dir(published.parent_path()));
        context.step(step::settle_protection_published, published);
    }
    return {};
}

void copy_protection(const BackupContext& context, const Journal& journal) {
    auto copied = [&]() -> Status {
        VARUNO_TRY(published, snapshot_dir(context.storage, journal.id));
        if (exists_following(published)) return {};
        // The manifest of the old folder, or a copy a kill cut short.
        VARUNO_TRY(staging, staging_of(context.storage, journal.id));
        VARUNO_CHECK(remove_restore_tree(staging));
        VARUNO_CHECK(create_snapshot(
            context,
            {journal.kind, journal.target_id, std::string(kProtectionDescription), false, true},
            [](std::uint64_t, std::uint64_t, std::string_view) {}, journal.id));
        return {};
    }();
    if (copied) return;
    // What the copy left goes with its journal: the start-up sweep takes a staging folder no
    // journal names.
    context.tell(fmt::format(fmt::runtime(sentence::protection_copy_failed),
                             fmt::format("{} {} ({})", journal.kind, journal.target_id,
                                         copied.error().message)));
}

}  // namespace varuno::backups
