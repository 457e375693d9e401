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

std::uint64_t measure_path(const std::filesystem::path& path, std::uint64_t& skipped) {
    struct stat st;
    if (platform::holds_nul(path)) {
        ++skipped;
        return 0;
    }
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) ++skipped;
        return 0;
    }
    // Links are never followed, so the walk cannot loop and a shared folder counts once, at
    // its source.
    if (S_ISLNK(st.st_mode)) {
        ++skipped;
        return 0;
    }
    if (S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    auto names = list_names_lenient(path);
    if (!names) {
        ++skipped;
        return 0;
    }
    std::uint64_t bytes = 0;
    for (const auto& name : *names) bytes += measure_path(path / name, skipped);
    return bytes;
}

StorageUsage storage_usage(const StoragePaths& paths, const VolumeQuery& volume_space,
                           const std::vector<std::filesystem::path>& game_directories) {
    const auto& root = paths.data_root;
    StorageUsage usage;
    for (const auto& [id, label] : kStorageCategories) {
        usage.groups.push_back(
            {std::string(id), std::string(label), measure_path(root / id, usage.skipped)});
    }
    StorageGroup other{std::string(kOtherCategory), std::string(kOtherLabel), 0};
    if (auto names = list_names_lenient(root)) {
        for (const auto& name : *names)
            if (!is_category(name)) other.bytes += measure_path(root / name, usage.skipped);
    }
    usage.groups.push_back(std::move(other));

    std::set<std::filesystem::path> taken;
    for (const auto& dir : game_directories) {
        if (path_within(dir, root) || !taken.insert(dir).second) continue;
        usage.external.push_back({path_text(dir), measure_path(dir, usage.skipped)});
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
