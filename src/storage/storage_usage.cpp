#include "storage/storage_usage.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "storage/data_root.hpp"
#include "storage/file_walk.hpp"

namespace varuno::storage {

namespace {

bool is_category(std::string_view name) {
    return std::ranges::any_of(kStorageCategories,
                               [&](const auto& row) { return row.first == name; });
}

}  // namespace

namespace {

// How one walk counts: every entry it cannot measure in `skipped`; with `seen`, a file of several
// names (hard links) once, where the walk meets it first; with `single_names_only`, none of those
// at all (a mod cache entry that is also an installed mod: cleaning it frees nothing).
struct Walk {
    std::uint64_t& skipped;
    std::set<std::pair<dev_t, ino_t>>* seen = nullptr;
    bool single_names_only = false;
};

std::uint64_t measure(const std::filesystem::path& path, Walk& walk) {
    struct stat st;
    if (platform::holds_nul(path)) {
        ++walk.skipped;
        return 0;
    }
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) ++walk.skipped;
        return 0;
    }
    // Links are never followed, so the walk cannot loop and a shared folder counts once, at
    // its source.
    if (S_ISLNK(st.st_mode)) {
        ++walk.skipped;
        return 0;
    }
    if (S_ISREG(st.st_mode)) {
        if (st.st_nlink > 1) {
            if (walk.single_names_only) return 0;
            if (walk.seen && !walk.seen->emplace(st.st_dev, st.st_ino).second) return 0;
        }
        return static_cast<std::uint64_t>(st.st_size);
    }
    auto names = list_names_lenient(path);
    if (!names) {
        ++walk.skipped;
        return 0;
    }
    std::uint64_t bytes = 0;
    for (const auto& name : *names) bytes += measure(path / name, walk);
    return bytes;
}

}  // namespace

std::uint64_t measure_path(const std::filesystem::path& path, std::uint64_t& skipped) {
    Walk walk{skipped};
    return measure(path, walk);
}

StorageUsage storage_usage(const StoragePaths& paths, const VolumeQuery& volume_space,
                           const std::vector<std::filesystem::path>& game_directories) {
    const auto& root = paths.data_root;
    StorageUsage usage;
    // What the disk holds, each file once: a mod placed from the cache is the cache entry by
    // another name, and counts with the instance that has it.
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const auto& [id, label] : kStorageCategories) {
        Walk walk{usage.skipped, &seen, id == kModCacheCategory};
        usage.groups.push_back({std::string(id), std::string(label), measure(root / id, walk)});
    }
    Walk rest{usage.skipped, &seen};
    StorageGroup other{std::string(kOtherCategory), std::string(kOtherLabel), 0};
    if (auto names = list_names_lenient(root)) {
        for (const auto& name : *names)
            if (!is_category(name)) other.bytes += measure(root / name, rest);
    }
    usage.groups.push_back(std::move(other));

    std::set<std::filesystem::path> taken;
    for (const auto& dir : game_directories) {
        if (path_within(dir, root) || !taken.insert(dir).second) continue;
        usage.external.push_back({path_text(dir), measure(dir, rest)});
    }

    usage.volume = volume_space(root);
    for (const auto& group : usage.groups) usage.total += group.bytes;
    if (auto again = volume_space(root)) usage.free = again->available;
    return usage;
}

Result<StorageDetails> storage_details(const StoragePaths& paths, std::string_view kind) {
    if (kind != kOtherCategory && !is_category(kind))
        return fail(std::string(kUnsupportedDetailsMessage));
    std::filesystem::path folder = paths.data_root;
    if (kind != kOtherCategory) {
        VARUNO_TRY(joined, platform::resolve_safe_path(paths.data_root, kind));
        folder = std::move(joined);
    }
    StorageDetails details;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return details;
    VARUNO_CHECK(check_no_link(folder));

    VARUNO_TRY(names, list_names(folder, kDetailsLimit + 1));
    details.truncated = names.size() > kDetailsLimit;
    if (details.truncated) names.resize(kDetailsLimit);
    for (const auto& name : names) {
        auto entry = folder / name;
        auto own = check_no_link(entry);
        if (!own) {
            ++details.skipped;
            continue;
        }
        details.items.push_back({base::decode_output_line(name),
                                 measure_path(entry, details.skipped), S_ISDIR(own->st_mode)});
    }
    std::ranges::stable_sort(details.items, {}, &StorageEntry::name);
    return details;
}

Status open_storage_folder(const StoragePaths& paths, std::string_view kind,
                           const std::function<Status(const std::filesystem::path&)>& open) {
    const auto& root = paths.data_root;
    if (kind == kRootFolderWord) return open(root);
    if (std::ranges::find(kOpenableFolders, kind) == kOpenableFolders.end())
        return fail(std::string(kUnsupportedFolderMessage));
    VARUNO_TRY(folder, platform::resolve_safe_path(root, kind));
    return open(folder);
}

}  // namespace varuno::storage
