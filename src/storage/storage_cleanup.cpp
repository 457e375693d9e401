#include "storage/storage_cleanup.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"
#include "platform/tree_removal.hpp"
#include "storage/data_root.hpp"
#include "storage/file_walk.hpp"

namespace varuno::storage {

namespace {

enum class Kind { temporary, mod_cache, trash, pack_catalog };

struct KindRow {
    std::string_view word;
    std::string_view folder;
    Kind kind;
};
constexpr std::array<KindRow, 4> kKinds{{
    {"temporary", "downloads", Kind::temporary},
    {"mod_cache", "mod-cache", Kind::mod_cache},
    {"trash", "trash", Kind::trash},
    {"pack_catalog", kPackCatalogFolder, Kind::pack_catalog},
}};

constexpr std::size_t kModCacheDigits = 128;
// Under "downloads": one folder per mod plan being applied, named by the plan's UUID.
constexpr std::string_view kModStagingName = "mods";

Result<KindRow> kind_row(std::string_view word) {
    for (const auto& row : kKinds)
        if (row.word == word) return row;
    return fail(std::string(kUnsupportedCleanupMessage));
}

bool name_qualifies(Kind kind, std::string_view name) {
    switch (kind) {
        case Kind::temporary:
            return name.ends_with(kPartFileSuffix) || name.find('/') != std::string_view::npos;
        case Kind::mod_cache: {
            if (name.ends_with(kPartFileSuffix)) name.remove_suffix(kPartFileSuffix.size());
            return name.size() == kModCacheDigits + 4 && name.ends_with(".jar") &&
                   base::is_ascii_hex(name.substr(0, kModCacheDigits), kModCacheDigits);
        }
        case Kind::pack_catalog:
            return is_catalog_pack_name(name);
        case Kind::trash:
            // The URN form holds a colon, which no joined path may: such an entry is left alone.
            return base::parse_uuid(name).has_value() && name.find(':') == std::string_view::npos;
    }
    return false;
}

void feed_u64(platform::Hasher& hasher, std::uint64_t value) {
    std::array<unsigned char, 8> bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    hasher.update(bytes);
}

Status feed_node(platform::Hasher& hasher, const std::filesystem::path& path, std::string_view name,
                 std::uint64_t& bytes) {
    VARUNO_TRY(st, check_no_link(path));
    const bool directory = S_ISDIR(st.st_mode);
    // The name's own bytes: names that read alike once decoded still differ here.
    feed_u64(hasher, name.size());
    hasher.update(name);
    hasher.update(std::string_view(directory ? "\x01" : "\x00", 1));
    feed_u64(hasher, static_cast<std::uint64_t>(st.st_size));
    hasher.update(fmt::format("{}.{:09}", st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    if (S_ISREG(st.st_mode)) {
        bytes += static_cast<std::uint64_t>(st.st_size);
        return {};
    }
    VARUNO_TRY(children, list_names(path));
    std::ranges::sort(children);
    for (const auto& child : children) VARUNO_CHECK(feed_node(hasher, path / child, child, bytes));
    return {};
}

// Every node below `dir` must be a plain entry before anything of it is removed.
Status ensure_no_links_below(const std::filesystem::path& dir) {
    VARUNO_TRY(st, check_no_link(dir));
    if (!S_ISDIR(st.st_mode)) return {};
    VARUNO_TRY(children, list_names(dir));
    for (const auto& child : children) VARUNO_CHECK(ensure_no_links_below(dir / child));
    return {};
}

// What keeps an entry from being cleaned, found in one walk: a folder this user cannot list or
// enter (named, and it wins), or a link or anything but a plain file or folder.
struct Holds {
    std::optional<std::filesystem::path> unreadable;
    bool link_or_special = false;
};

// Metadata that cannot be read fails with the system's error text.
Status find_holds(const std::filesystem::path& path, Holds& holds) {
    if (platform::holds_nul(path)) return fail_os(EINVAL);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return fail_os(errno);
    if (S_ISREG(st.st_mode)) return {};
    if (!S_ISDIR(st.st_mode)) {
        holds.link_or_special = true;
        return {};
    }
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | X_OK, AT_EACCESS) != 0) {
        if (errno != EACCES) return fail_os(errno);
        holds.unreadable = path;
        return {};
    }
    VARUNO_TRY(children, list_names(path));
    for (const auto& child : children) {
        VARUNO_CHECK(find_holds(path / child, holds));
        if (holds.unreadable) return {};
    }
    return {};
}

// Why an entry is shown apart and never offered, none when it can be cleaned. Links and special
// files count only where `links_count`: elsewhere the entry's own checks handle them.
Result<std::optional<std::string>> why_not_cleaned(const std::filesystem::path& path,
                                                   bool links_count = true) {
    Holds holds;
    VARUNO_CHECK(find_holds(path, holds));
    if (holds.unreadable)
        return std::optional(fmt::format(fmt::runtime(kCleanupUnreadableReason),
                                         base::decode_output_line(holds.unreadable->string())));
    if (links_count && holds.link_or_special) return std::optional(std::string(kCleanupSkippedReason));
    return std::optional<std::string>{};
}

// A preview item with the folder it lies in and its own name there.
struct FoundItem {
    std::filesystem::path folder;
    std::string raw_name;
    CleanupItem item;
};

struct Found {
    std::vector<FoundItem> items;
    std::vector<CleanupSkipped> skipped;
};

Status check_item_count(const Found& found) {
    if (found.items.size() + found.skipped.size() > kCleanupItemLimit)
        return fail(std::string(kTooManyCleanupItemsMessage));
    return {};
}

// Each leftover once (a folder two instances share yields its copies twice), named by its path
// below the data root.
Status add_leftovers(Found& found, const std::filesystem::path& data_root,
                     std::vector<std::filesystem::path> leftovers) {
    std::ranges::sort(leftovers);
    const auto repeated = std::ranges::unique(leftovers);
    leftovers.erase(repeated.begin(), repeated.end());
    for (const auto& path : leftovers) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;  // gone since it was found
        auto below = path_below(path, data_root);
        auto shown = path_text(below && !below->empty() ? *below : path);
        VARUNO_TRY(reason, why_not_cleaned(path));
        if (reason) {
            found.skipped.push_back({std::move(shown), std::move(*reason)});
        } else {
            VARUNO_TRY(print, tree_fingerprint(path));
            found.items.push_back({path.parent_path(), path.filename().native(),
                                   CleanupItem{std::move(shown), print.bytes, std::move(print.hex)}});
        }
        VARUNO_CHECK(check_item_count(found));
    }
    return {};
}

Result<Found> find_items(const std::filesystem::path& folder, Kind kind,
                         const CleanupInUse& in_use) {
    // A folder not made yet holds nothing to clean.
    struct stat folder_status;
    if (::lstat(folder.c_str(), &folder_status) != 0 && errno == ENOENT) return Found{};
    VARUNO_TRY(names, list_names(folder));
    if (kind == Kind::temporary) {
        VARUNO_TRY(staging, staging_leftovers(folder));
        names.insert(names.end(), staging.begin(), staging.end());
    }
    Found found;
    for (auto& name : names) {
        if (!name_qualifies(kind, name) || (in_use && in_use(name))) continue;
        // A deleted instance may hold links of the user's own: it is shown, never deleted, and
        // the rest of the trash can still be cleaned. A trash name is a UUID, never a path.
        // A folder the user cannot read through is shown apart too.
        std::optional<std::string> reason;
        if (kind == Kind::trash) {
            VARUNO_TRY(why, why_not_cleaned(folder / name));
            reason = std::move(why);
        } else if (name.find('/') != std::string::npos) {
            VARUNO_TRY(unreadable, why_not_cleaned(folder / name, false));
            reason = std::move(unreadable);
        }
        if (reason) {
            found.skipped.push_back({base::decode_output_line(name), std::move(*reason)});
        } else {
            VARUNO_TRY(path, platform::resolve_safe_path(folder, name));
            VARUNO_TRY(st, check_no_link(path));
            const bool staging = name.find('/') != std::string::npos;
            if (kind != Kind::trash && !staging && !S_ISREG(st.st_mode)) continue;
            if (staging && !S_ISDIR(st.st_mode)) continue;
            // A cache entry of several names is an installed mod too (mods are placed as links
            // to it): removing this name frees nothing, so it is not offered.
            if (kind == Kind::mod_cache && st.st_nlink > 1) continue;
            VARUNO_TRY(print, tree_fingerprint(path));
            CleanupItem item{base::decode_output_line(name), print.bytes, std::move(print.hex)};
            found.items.push_back({folder, std::move(name), std::move(item)});
        }
        VARUNO_CHECK(check_item_count(found));
    }
    return found;
}

Result<Found> find_all_items(const StoragePaths& paths, const KindRow& row,
                             const std::filesystem::path& folder, const CleanupInUse& in_use,
                             const CleanupLeftovers& leftovers) {
    VARUNO_TRY(found, find_items(folder, row.kind, in_use));
    if (row.kind == Kind::temporary && leftovers)
        VARUNO_CHECK(add_leftovers(found, paths.data_root, leftovers()));
    std::ranges::stable_sort(found.items, {},
                             [](const FoundItem& f) -> const std::string& { return f.item.name; });
    std::ranges::stable_sort(found.skipped, {}, &CleanupSkipped::name);
    return found;
}

// The item's own path once it is found inside its folder; the path checks' refusals as they are.
Result<std::filesystem::path> item_to_delete(const std::filesystem::path& folder,
                                             std::string_view raw_name) {
    VARUNO_TRY(path, platform::resolve_safe_path(folder, raw_name));
    VARUNO_CHECK(check_no_link(path));
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    if (ec) return fail_os(ec.value());
    if (!path_within(canonical, folder) || path_within(folder, canonical))
        return fail(std::string(kCleanupPathMessage));
    return canonical;
}

Status delete_item(const std::filesystem::path& canonical) {
    VARUNO_TRY(st, check_no_link(canonical));
    if (S_ISDIR(st.st_mode)) VARUNO_CHECK(ensure_no_links_below(canonical));
    return platform::remove_tree(canonical);
}

// The job staging folders under downloads: each named by its plan's UUID, left by a job that
// never reached its end.
constexpr std::array<std::string_view, 2> kStagingParents = {kModStagingName, "resources"};

}  // namespace

Result<std::vector<std::string>> staging_leftovers(const std::filesystem::path& downloads) {
    std::vector<std::string> names;
    for (std::string_view parent : kStagingParents) {
        VARUNO_TRY(path, platform::resolve_safe_path(downloads, parent));
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        VARUNO_TRY(children, list_names(path));
        for (const auto& child : children)
            if (base::parse_uuid(child) && child.find(':') == std::string::npos)
                names.push_back(std::string(parent) + "/" + child);
    }
    return names;
}


bool is_catalog_pack_name(std::string_view name) {
    constexpr std::string_view extension = ".mrpack";
    if (!name.ends_with(extension)) return false;
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    return stem.size() == 36 && base::parse_uuid(stem).has_value() &&
           std::ranges::none_of(stem, [](char c) { return c >= 'A' && c <= 'Z'; });
}

Result<TreeFingerprint> tree_fingerprint(const std::filesystem::path& item) {
    platform::Hasher hasher(platform::HashKind::sha256);
    TreeFingerprint print;
    VARUNO_CHECK(feed_node(hasher, item, item.filename().native(), print.bytes));
    print.hex = hasher.finish_hex();
    return print;
}

Result<CleanupPreview> storage_cleanup_preview(const StoragePaths& paths, std::string_view kind,
                                               const CleanupInUse& in_use,
                                               const CleanupLeftovers& leftovers) {
    VARUNO_TRY(row, kind_row(kind));
    VARUNO_TRY(folder, platform::resolve_safe_path(paths.data_root, row.folder));
    VARUNO_TRY(found, find_all_items(paths, row, folder, in_use, leftovers));
    CleanupPreview preview;
    for (auto& f : found.items) preview.items.push_back(std::move(f.item));
    preview.skipped = std::move(found.skipped);
    return preview;
}

Result<std::uint64_t> clean_storage(const StoragePaths& paths, std::string_view kind,
                                    bool confirmed,
                                    const std::optional<std::vector<CleanupItem>>& selected,
                                    const CleanupInUse& in_use,
                                    const CleanupLeftovers& leftovers) {
    if (!confirmed) return fail(std::string(kCleanupNotConfirmedMessage));
    VARUNO_TRY(row, kind_row(kind));
    VARUNO_TRY(folder, platform::resolve_safe_path(paths.data_root, row.folder));
    VARUNO_TRY(found, find_all_items(paths, row, folder, in_use, leftovers));
    // Skipped entries are not among the items, so no choice can reach them.
    const auto& fresh = found.items;

    // Each chosen item names the one fresh entry whose shown name, size and fingerprint (taken
    // over the entry's own bytes) it repeats; only that entry's own name is ever joined.
    std::vector<const FoundItem*> chosen;
    if (selected) {
        for (const auto& item : *selected) {
            auto match = std::ranges::find(fresh, item, &FoundItem::item);
            if (match == fresh.end() || std::ranges::find(chosen, &*match) != chosen.end())
                return fail(std::string(kCleanupStaleMessage));
            chosen.push_back(&*match);
        }
    } else {
        for (const auto& f : fresh) chosen.push_back(&f);
    }

    std::uint64_t freed = 0;
    std::size_t deleted = 0;
    for (const auto* f : chosen) {
        VARUNO_TRY(path, item_to_delete(f->folder, f->raw_name));
        if (auto removed = delete_item(path); !removed) {
            const auto before =
                deleted == 0 ? std::string(kCleanupNothingRemoved)
                             : fmt::format(fmt::runtime(kCleanupRemovedBefore), deleted, freed);
            std::string_view reason = removed.error().message;
            if (reason.ends_with('.')) reason.remove_suffix(1);
            return fail(fmt::format(fmt::runtime(kCleanupItemKeptMessage), f->item.name, reason,
                                    before));
        }
        freed += f->item.bytes;
        ++deleted;
    }
    return freed;
}

}  // namespace varuno::storage
