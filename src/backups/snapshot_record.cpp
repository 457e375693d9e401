/*
 * Resolves where snapshots live and reads, checks and writes their manifests. manifest_keys turns
 * paths on disk into text keys that JSON can hold, and snapshot_on_disk turns them back through
 * the raw names, refusing a mapping that is not one to one. read_snapshot runs every check before
 * it returns a record, so its callers get one whose id, totals and mapping already agree.
 */
#include "backups/snapshot_record.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>

#include <limits>
#include <set>
#include <unordered_set>

#include "backups/backup_target.hpp"
#include "backups/backup_walk.hpp"
#include "base/failure_text.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "platform/base64.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::backups {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Tests against the room left under the maximum, so the sum is formed only when it cannot
    // wrap.
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

Result<std::filesystem::path> backups_dir(const storage::StoragePaths& paths) {
    return platform::resolve_safe_path(paths.data_root, "backups");
}

Result<std::filesystem::path> snapshots_dir(const storage::StoragePaths& paths) {
    return platform::resolve_safe_path(paths.data_root, "backups/snapshots");
}

Result<std::filesystem::path> snapshot_dir(const storage::StoragePaths& paths,
                                           std::string_view id) {
    // The id becomes a folder name, so text such as "../x" must fail here before it is joined to a
    // path.
    VARUNO_CHECK(base::parse_uuid(id));
    VARUNO_TRY(folder, snapshots_dir(paths));
    return platform::resolve_safe_path(folder, id);
}

// Folders are looked up by binary search, so `directories` must be in byte order;
// complete_manifest sorts them for this. Modes are optional, but each one present must belong to a
// listed entry or the root.
Status check_manifest_totals(const Snapshot& snapshot) {
    std::uint64_t sum = 0;
    for (const auto& [path, file] : snapshot.files) {
        if (file.bytes > std::numeric_limits<std::uint64_t>::max() - sum)
            return fail(std::string(sentence::size_overflow));
        sum += file.bytes;
    }
    const auto& summary = snapshot.summary;
    if (snapshot.files.size() + snapshot.directories.size() > kEntryLimit ||
        summary.file_count != snapshot.files.size() || summary.bytes != sum)
        return fail(std::string(sentence::manifest_mismatch));
    // Bits a restore would give: plain permissions of entries the manifest lists.
    if (snapshot.modes)
        for (const auto& [path, mode] : *snapshot.modes)
            if ((mode & ~kPermissionBits) != 0 ||
                (path != kRootKey && !snapshot.files.contains(path) &&
                 !std::ranges::binary_search(snapshot.directories, path)))
                return fail(std::string(sentence::manifest_mismatch));
    return {};
}

std::map<std::string, std::string> manifest_keys(const BackupTree& tree) {
    std::map<std::string, std::string> keys;
    std::set<std::string> taken;
    const auto each = [&](auto&& visit) {
        for (const auto& path : tree.directories) visit(path);
        for (const auto& [path, size] : tree.files) visit(path);
    };
    // Plain paths claim their own names in a first pass, so a converted name can never take the
    // key of a path that needs no conversion.
    each([&](const std::string& path) {
        if (is_plain_name(path)) taken.insert(keys.emplace(path, path).first->second);
    });
    each([&](const std::string& path) {
        if (is_plain_name(path)) return;
        auto readable = base::decode_output_line(path);
        std::ranges::replace(readable, '\\', '/');
        auto key = readable;
        // With both "a/b" and "a\b" in the tree, the first keeps its name; the second reads as
        // "a/b" too, finds it taken and becomes "a/b~1".
        for (std::size_t n = 1; taken.contains(key); ++n) key = fmt::format("{}~{}", readable, n);
        taken.insert(key);
        keys.emplace(path, std::move(key));
    });
    return keys;
}

Result<Snapshot> snapshot_on_disk(const Snapshot& snapshot) {
    const auto mismatch = [] { return fail(std::string(sentence::manifest_mismatch)); };
    std::map<std::string, std::string> names;  // key -> name on disk
    if (snapshot.raw_names) {
        // Looked up once per raw name: a manifest may hold as many as its entry limit.
        const std::unordered_set<std::string_view> folders(snapshot.directories.begin(),
                                                           snapshot.directories.end());
        // A name that is already plain is refused because manifest_keys would have kept it as its
        // own key.
        for (const auto& [key, encoded] : *snapshot.raw_names) {
            auto name = platform::base64_decode(encoded);
            if (!name || is_plain_name(*name) ||
                (!snapshot.files.contains(key) && !folders.contains(key)))
                return mismatch();
            names.emplace(key, std::move(*name));
        }
    }
    const auto name_of = [&](const std::string& key) {
        auto found = names.find(key);
        return found == names.end() ? key : found->second;
    };
    Snapshot on_disk;
    on_disk.summary = snapshot.summary;
    on_disk.entity = snapshot.entity;
    // Shared by files and folders, so a file and a folder cannot end up with one name, and a
    // folder listed twice is caught as well.
    std::set<std::string> seen;
    for (const auto& [key, record] : snapshot.files) {
        auto name = name_of(key);
        if (!seen.insert(name).second) return mismatch();
        on_disk.files.emplace(std::move(name), record);
    }
    for (const auto& key : snapshot.directories) {
        auto name = name_of(key);
        if (!seen.insert(name).second) return mismatch();
        on_disk.directories.push_back(std::move(name));
    }
    // Names on disk can sort differently from their keys: the key "a/b" comes before "aZ", but the
    // name "a\b" comes after it.
    std::ranges::sort(on_disk.directories);
    if (snapshot.modes) {
        on_disk.modes.emplace();
        for (const auto& [key, mode] : *snapshot.modes) on_disk.modes->emplace(name_of(key), mode);
    }
    // `raw_names` stays unset in the result, because its entries already stand under their real
    // names.
    return on_disk;
}

Result<Snapshot> read_snapshot(const storage::StoragePaths& paths, std::string_view id) {
    VARUNO_TRY(folder, snapshot_dir(paths, id));
    VARUNO_TRY(manifest, platform::resolve_safe_path(folder, kManifestName));
    struct stat status {};
    if (::stat(manifest.c_str(), &status) != 0)
        return fail(base::told(base::Trouble::read, kManifestName, Failure(os_error_text(errno))));
    // Refuses an oversized file before reading it. The read below gets the same limit, since the
    // file may grow in between.
    if (static_cast<std::uint64_t>(status.st_size) > kManifestLimit)
        return fail(std::string(sentence::manifest_too_large));
    VARUNO_TRY(text, base::told(base::Trouble::read, kManifestName,
                                platform::read_whole_file(manifest, kManifestLimit,
                                                          sentence::manifest_too_large)));
    VARUNO_TRY(snapshot,
               base::told(base::Trouble::document, kManifestName, record::read<Snapshot>(text)));
    // Compared as text, so a snapshot folder copied or renamed to another UUID is refused.
    if (snapshot.summary.id != id) return fail(std::string(sentence::manifest_mismatch));
    VARUNO_CHECK(check_manifest_totals(snapshot));
    // Run only for its checks. The returned snapshot keeps the manifest's keys, so a caller that
    // needs names on disk must convert it itself.
    VARUNO_CHECK(snapshot_on_disk(snapshot));
    VARUNO_CHECK(base::parse_uuid(snapshot.summary.target_id));
    auto kind = target_kind(snapshot.summary.kind);
    if (!kind) return fail(std::string(sentence::unsupported_kind));
    VARUNO_CHECK((*kind)->check_entity(snapshot));
    return snapshot;
}

Result<std::string> write_snapshot_manifest(const Snapshot& snapshot) {
    auto text = record::write(snapshot);
    // The same bound as in read_snapshot: a text of exactly kManifestLimit bytes is accepted on
    // both sides.
    if (text.size() > kManifestLimit) return fail(std::string(sentence::manifest_too_large));
    return text;
}

std::string encode_backup_summary(const Summary& summary) {
    return record::write(summary);
}

}  // namespace varuno::backups
