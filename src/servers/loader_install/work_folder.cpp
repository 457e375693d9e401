#include "servers/loader_install/work_folder.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <mutex>
#include <set>
#include <vector>

#include "platform/dir_listing.hpp"
#include "platform/random.hpp"
#include "servers/server_record.hpp"

namespace varuno::servers::loader_install {

namespace {

// The folders of installs running in this process. A name is entered before its folder is made
// and left after the folder is gone, so the sweep never takes a folder in use.
struct ActiveFolders {
    std::mutex mutex;
    std::set<std::filesystem::path> paths;
};
ActiveFolders& active() {
    static ActiveFolders folders;
    return folders;
}

void leave(const std::filesystem::path& path) {
    std::lock_guard lock(active().mutex);
    active().paths.erase(path);
}

bool is_folder(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names in a folder that pass `keep`; nothing when it cannot be listed.
std::vector<std::string> names_in(const std::filesystem::path& folder,
                                  bool (*keep)(std::string_view)) {
    std::vector<std::string> names;
    auto listing = platform::open_listing_no_follow(folder);
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing->get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && keep(name)) names.emplace_back(name);
    }
    return names;
}

}  // namespace

Result<WorkFolder> WorkFolder::create(const std::filesystem::path& server_folder) {
    const std::filesystem::path path =
        server_folder / (std::string(kWorkFolderPrefix) + platform::new_uuid_v4());
    {
        std::lock_guard lock(active().mutex);
        active().paths.insert(path);
    }
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int err = errno;
        leave(path);
        return fail_os(err);
    }
    return WorkFolder(path);
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : path_(std::move(other.path_)), keep_log_(std::move(other.keep_log_)) {
    other.path_.clear();
}

WorkFolder::~WorkFolder() {
    if (path_.empty()) return;
    if (!keep_log_.empty()) {
        std::error_code ec;
        std::filesystem::rename(path_ / "installer.log", keep_log_, ec);
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    leave(path_);
}

std::vector<std::filesystem::path> abandoned_work_folders(const storage::StoragePaths& paths) {
    std::vector<std::filesystem::path> found;
    const std::filesystem::path servers = paths.data_root / kServersFolder;
    for (const std::string& server : names_in(servers, [](std::string_view) { return true; })) {
        const std::filesystem::path folder = servers / server;
        if (!is_folder(folder)) continue;
        for (const std::string& name : names_in(
                 folder, [](std::string_view n) { return n.starts_with(kWorkFolderPrefix); })) {
            const std::filesystem::path leftover = folder / name;
            if (!is_folder(leftover)) continue;
            std::lock_guard lock(active().mutex);
            if (!active().paths.contains(leftover)) found.push_back(leftover);
        }
    }
    return found;
}

void remove_abandoned_work_folders(const storage::StoragePaths& paths) {
    // A new install takes a fresh name, never one of these.
    for (const std::filesystem::path& leftover : abandoned_work_folders(paths)) {
        std::error_code ec;
        std::filesystem::remove_all(leftover, ec);
    }
}

}  // namespace varuno::servers::loader_install
