#include "backups/backup_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>

#include <algorithm>

#include "backups/restore_journal.hpp"
#include "backups/snapshot_record.hpp"
#include "base/failure_text.hpp"
#include "base/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "servers/run/server_marker.hpp"

namespace varuno::backups {

namespace {

// A folder its owner cannot list is named, the system's text kept as the cause.
Result<platform::UniqueDir> folder_listing(const std::filesystem::path& folder) {
    return base::told(base::Trouble::folder, base::decode_output_line(folder.string()),
                      platform::open_listing_no_follow(folder));
}

Result<std::optional<std::string_view>> listed_name(DIR* listing,
                                                    const std::filesystem::path& folder) {
    return base::told(base::Trouble::folder, base::decode_output_line(folder.string()),
                      platform::next_listed_name(listing));
}

struct Walk {
    const std::filesystem::path& root;
    bool skip_root_eula;
    BackupTree tree;
    TreePrints* prints;
};

// One folder open at a time, as the removal walks.
Status add_prints(TreePrints& prints, const std::filesystem::path& folder,
                  const std::string& prefix, std::size_t depth) {
    if (depth > kRemovalDepthLimit) return fail(std::string(sentence::walk_limit));
    std::vector<std::string> folders;
    VARUNO_CHECK(
        each_entry(folder, [&](int, const std::string& entry, const struct stat& status) -> Status {
            prints.emplace(prefix + entry, entry_print(status));
            if (S_ISDIR(status.st_mode)) folders.push_back(entry);
            return {};
        }));
    for (const auto& name : folders)
        VARUNO_CHECK(add_prints(prints, folder / name, prefix + name + "/", depth + 1));
    return {};
}

// An entry the walk leaves out still has its print, as tree_prints gives it.
Status print_left_out(TreePrints& prints, const std::filesystem::path& path,
                      const std::string& relative) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? Status{} : fail_os();
    prints.emplace(relative, entry_print(status));
    if (!S_ISDIR(status.st_mode)) return {};
    return add_prints(prints, path, relative + "/", 1);
}

Status walk_folder(Walk& walk, const std::filesystem::path& folder, const std::string& prefix,
                   std::size_t depth) {
    // Tested once per folder, before its entries are read.
    if (depth > kDepthLimit || walk.tree.directories.size() + walk.tree.files.size() > kEntryLimit)
        return fail(std::string(sentence::walk_limit));
    VARUNO_TRY(listing, folder_listing(folder));
    for (;;) {
        VARUNO_TRY(next, listed_name(listing.get(), folder));
        if (!next) break;
        const std::string_view name = *next;
        auto relative = prefix + std::string(name);
        // A server root's run marker belongs to the process that runs now, never to a snapshot.
        const auto path = folder / std::string(name);
        if (walk.skip_root_eula &&
            (relative == "eula.txt" || relative == servers::kServerMarkerName)) {
            if (walk.prints) VARUNO_CHECK(print_left_out(*walk.prints, path, relative));
            continue;
        }
        // Every folder above was found plain on the way down; the entry's own name is tested.
        if (!check_backup_text(relative))
            return fail(fmt::format(fmt::runtime(sentence::unsafe_name),
                                    base::decode_output_line(path.string())));
        VARUNO_TRY(status, ensure_plain_entry(path));
        if (walk.prints) walk.prints->emplace(relative, entry_print(status));
        walk.tree.modes.insert_or_assign(relative, status.st_mode & kPermissionBits);
        if (S_ISDIR(status.st_mode)) {
            walk.tree.directories.push_back(relative);
            VARUNO_CHECK(walk_folder(walk, path, relative + "/", depth + 1));
        } else {
            walk.tree.files.insert_or_assign(relative, static_cast<std::uint64_t>(status.st_size));
        }
    }
    return {};
}

bool locked_by_another_process(const std::filesystem::path& path) {
    auto opened = platform::open_no_follow(path, O_RDONLY | O_NONBLOCK);
    if (!opened) return false;  // gone or unreadable: the copy reports it
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    if (::fcntl(opened->fd.get(), F_GETLK, &query) != 0) return false;
    return query.l_type != F_UNLCK;
}

}  // namespace

bool is_plain_name(std::string_view relative) {
    return base::is_valid_utf8(relative) && relative.find('\\') == std::string_view::npos;
}

// The safe-path join's text rules, a backslash being one byte of a name like any other.
Status check_backup_text(std::string_view relative) {
    if (is_plain_name(relative)) return platform::check_safe_text(relative);
    std::string spelled(relative);
    std::ranges::replace(spelled, '\\', '_');
    return platform::check_safe_text(spelled);
}

Result<std::filesystem::path> resolve_backup_path(const std::filesystem::path& base,
                                                  std::string_view relative) {
    if (is_plain_name(relative)) return platform::resolve_safe_path(base, relative);
    VARUNO_CHECK(check_backup_text(relative));
    auto path = base;
    for (const auto name : base::split_at(relative, '/')) {
        if (name.empty()) continue;
        path /= std::string(name);
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            return fail(std::string(platform::kLinkPathMessage));
    }
    return path;
}

Result<struct stat> ensure_plain_entry(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return fail_os();
    if (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)) return status;
    return fail(fmt::format(fmt::runtime(sentence::link_or_special),
                            base::decode_output_line(path.string())));
}

Status each_entry(const std::filesystem::path& folder,
                  const std::function<Status(int folder_fd, const std::string& name,
                                             const struct stat& status)>& each) {
    VARUNO_TRY(listing, folder_listing(folder));
    const int parent = ::dirfd(listing.get());
    for (;;) {
        VARUNO_TRY(name, listed_name(listing.get(), folder));
        if (!name) return {};
        const std::string entry(*name);
        struct stat status {};
        if (::fstatat(parent, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return fail_os();
        }
        VARUNO_CHECK(each(parent, entry, status));
    }
}

namespace {

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

EntryPrint root_print(const struct stat& status) {
    auto print = entry_print(status);
    print.changed_ns = 0;
    return print;
}

}  // namespace

EntryPrint entry_print(const struct stat& status) {
    return {status.st_ino, nanoseconds(status.st_mtim), nanoseconds(status.st_ctim),
            static_cast<std::uint64_t>(status.st_size), status.st_mode};
}

Result<TreePrints> tree_prints(const std::filesystem::path& root) {
    VARUNO_TRY(status, ensure_plain_entry(root));
    TreePrints prints;
    prints.emplace(std::string(kRootKey), root_print(status));
    VARUNO_CHECK(add_prints(prints, root, "", 0));
    return prints;
}

Result<BackupTree> walk_backup_tree(const std::filesystem::path& root, bool skip_root_eula,
                                    TreePrints* prints) {
    VARUNO_TRY(status, ensure_plain_entry(root));
    Walk walk{root, skip_root_eula, {}, prints};
    walk.tree.modes.emplace(kRootKey, status.st_mode & kPermissionBits);
    if (prints) prints->emplace(std::string(kRootKey), root_print(status));
    VARUNO_CHECK(walk_folder(walk, root, "", 0));
    std::ranges::stable_sort(walk.tree.directories);
    return std::move(walk.tree);
}

Status ensure_worlds_closed(const std::filesystem::path& root, const BackupTree& tree) {
    for (const auto& [relative, size] : tree.files) {
        const auto slash = relative.rfind('/');
        const std::string_view name = slash == std::string::npos
                                          ? std::string_view(relative)
                                          : std::string_view(relative).substr(slash + 1);
        if (name != kSessionLockName) continue;
        VARUNO_TRY(path, resolve_backup_path(root, relative));
        if (locked_by_another_process(path))
            return fail(fmt::format(fmt::runtime(sentence::world_open),
                                    base::decode_output_line(path.parent_path().string())));
    }
    return {};
}

}  // namespace varuno::backups
