#pragma once
// The working folders of server loader installs, ".varuno-loader-<uuid>" inside a server folder.
// An install's folder goes when the install ends, however it ended (its log is kept under the
// data root's logs first); what a crash left behind is removed at the next start, folder by
// folder, skipping any that an install of this process is using.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "storage/database.hpp"

namespace varuno::servers::loader_install {

inline constexpr std::string_view kWorkFolderPrefix = ".varuno-loader-";

class WorkFolder {
  public:
    // A new folder (never reused) with permission bits 0777 before the umask.
    static Result<WorkFolder> create(const std::filesystem::path& server_folder);
    WorkFolder(WorkFolder&& other) noexcept;
    WorkFolder& operator=(WorkFolder&&) = delete;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    // Keeps the installer log at `keep_log` (when given), then removes the folder.
    ~WorkFolder();

    const std::filesystem::path& path() const { return path_; }
    // Where the installer log is kept when the folder goes; none: it goes with the folder.
    void keep_log_at(std::filesystem::path log) { keep_log_ = std::move(log); }

  private:
    explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
    std::filesystem::path keep_log_;
};

// The working folders in the server folders under the data root that no running install of this
// process uses: what crashed installs left.
std::vector<std::filesystem::path> abandoned_work_folders(const storage::StoragePaths& paths);

// Removes them. Blocks on the file system: run it on the blocking pool.
void remove_abandoned_work_folders(const storage::StoragePaths& paths);

}  // namespace varuno::servers::loader_install
