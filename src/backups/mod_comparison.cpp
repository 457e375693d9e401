#include "backups/mod_comparison.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "backups/backup_target.hpp"
#include "backups/backup_walk.hpp"
#include "backups/snapshot_create.hpp"
#include "base/ascii.hpp"
#include "base/text.hpp"
#include "instances/instance_record.hpp"
#include "instances/instance_store.hpp"
#include "mods/mods_folder.hpp"
#include "platform/dir_listing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::backups {

namespace {

constexpr std::string_view kModsPrefix = "mods/";
constexpr std::size_t kDigestChars = 64;

bool is_digest(std::string_view text) {
    return text.size() == kDigestChars && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The snapshot's plain jars directly under mods/, by their bare names on disk: the bytes the
// manifest keeps for a name that is not valid UTF-8 or holds "\\".
Result<std::map<std::string, FileRecord>> recorded_mods(const Snapshot& snapshot) {
    VARUNO_TRY(on_disk, snapshot_on_disk(snapshot));
    std::map<std::string, FileRecord> mods;
    for (const auto& [path, record] : on_disk.files) {
        if (!path.starts_with(kModsPrefix)) continue;
        const std::string_view name = std::string_view(path).substr(kModsPrefix.size());
        if (!mods::is_plain_jar_name(name)) continue;
        // A name the manifest spells with "\\" itself was never written by a walk.
        const bool spelled_raw = !is_plain_name(name) && snapshot.files.contains(path);
        if (name.find(':') != std::string_view::npos || spelled_raw || !is_digest(record.sha256))
            return fail(std::string(sentence::bad_mod_record));
        mods.emplace(name, record);
        if (mods.size() > kModRecordLimit) return fail(std::string(sentence::too_many_mod_records));
    }
    return mods;
}

bool same_reading(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

struct Walk {
    const BackupContext& context;
    std::map<std::string, FileRecord> recorded;
    BackupModDiff diff;
    std::uint64_t hashed = 0;
    std::uint64_t hash_limit = 0;
};

// One current entry of `mods`: skipped, or taken out of the recorded map into a list. Names are
// compared as the bytes on disk, as a snapshot keeps them.
Status compare_entry(Walk& walk, const std::filesystem::path& mods, std::string_view name) {
    if (!mods::is_plain_jar_name(name)) return {};
    // The name's text rules only: a link of that name gets the backup's own link sentence below.
    VARUNO_CHECK(check_backup_text(name));
    const std::filesystem::path path = mods / name;
    VARUNO_TRY(first, ensure_plain_entry(path));
    if (!S_ISREG(first.st_mode)) return {};
    const auto found = walk.recorded.find(std::string(name));
    if (found == walk.recorded.end()) {
        walk.diff.added.emplace_back(name);
        return {};
    }
    const FileRecord record = found->second;
    walk.recorded.erase(found);
    const auto size = static_cast<std::uint64_t>(first.st_size);
    // A resized file is changed whatever its content; it is not read.
    if (size != record.bytes) {
        walk.diff.changed.emplace_back(name);
        return {};
    }
    if (size > walk.hash_limit - walk.hashed) return fail(std::string(sentence::too_much_to_hash));
    walk.hashed += size;
    VARUNO_TRY(digest, hash_backup_file(path));
    walk.context.step(kModHashedStep, path);
    VARUNO_TRY(second, ensure_plain_entry(path));
    if (!same_reading(first, second)) return fail(std::string(sentence::mod_changed_meanwhile));
    if (!base::ascii_iequal(digest, record.sha256)) walk.diff.changed.emplace_back(name);
    return {};
}

Status compare_folder(Walk& walk, const std::filesystem::path& mods) {
    struct stat status {};
    if (::lstat(mods.c_str(), &status) != 0) {
        if (errno == ENOENT) return {};
        return fail_os();
    }
    VARUNO_TRY(listing, platform::open_listing_no_follow(mods));
    // Every entry counts, also those skipped.
    std::size_t entries = 0;
    for (;;) {
        VARUNO_TRY(name, platform::next_listed_name(listing.get()));
        if (!name) return {};
        if (++entries > kModEntryLimit) return fail(std::string(sentence::too_many_mod_entries));
        VARUNO_CHECK(compare_entry(walk, mods, *name));
    }
}

}  // namespace

Result<BackupModDiff> compare_mods_with_backup(const BackupContext& context,
                                               std::string_view instance_id,
                                               std::string_view snapshot_id,
                                               ModComparisonLimits limits) {
    const storage::StoragePaths& paths = context.storage;
    VARUNO_TRY(game_dir, backup_source_dir(paths, kInstanceKind, instance_id));
    VARUNO_TRY(snapshot, read_snapshot(paths, snapshot_id));
    if (snapshot.summary.kind != kInstanceKind || snapshot.summary.target_id != instance_id)
        return fail(std::string(sentence::not_this_instance));
    VARUNO_TRY(stored, instances::instance_from_json_value(snapshot.entity));
    if (stored.environment.mode != instances::kIsolatedMode || !stored.environment.shares.empty())
        return fail(std::string(sentence::compare_isolated_only));
    VARUNO_CHECK(ensure_plain_entry(game_dir));
    VARUNO_TRY(mods, platform::resolve_safe_path(game_dir, "mods"));
    VARUNO_TRY(recorded, recorded_mods(snapshot));

    Walk walk{context, std::move(recorded), {}, 0, limits.hashed_bytes};
    VARUNO_CHECK(compare_folder(walk, mods));
    for (const auto& [name, record] : walk.recorded) walk.diff.removed.push_back(name);
    // In the byte order of the names on disk, each shown as text.
    for (auto* list : {&walk.diff.added, &walk.diff.removed, &walk.diff.changed}) {
        std::ranges::sort(*list);
        for (auto& name : *list) name = base::decode_output_line(name);
    }
    return std::move(walk.diff);
}

}  // namespace varuno::backups
