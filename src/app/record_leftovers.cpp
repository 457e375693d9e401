#include "app/record_leftovers.hpp"

#include <algorithm>
#include <iterator>

#include "app/core.hpp"
#include "downloads/job.hpp"
#include "minecraft/stored_version.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "servers/server_record.hpp"
#include "servers/software_choice.hpp"
#include "storage/file_walk.hpp"

namespace varuno::app {

namespace {

std::filesystem::path servers_folder(const Core& core) {
    return core.data_root() / servers::kServersFolder;
}

// Folders the launcher alone writes records to; the game folders inside the instances' own
// folders are the user's and are not looked into.
constexpr std::string_view kRecordFolders[] = {"backups", "runs"};
constexpr std::string_view kInstancesFolder = "instances";

}  // namespace

std::vector<std::filesystem::path> atomic_write_leftovers(
    const std::filesystem::path& data_root,
    std::optional<std::filesystem::file_time_type> older_than) {
    std::vector<std::filesystem::path> folders;
    for (std::string_view name : kRecordFolders) folders.push_back(data_root / name);
    const auto instances = data_root / kInstancesFolder;
    for (const std::string& id :
         storage::list_names_lenient(instances).value_or(std::vector<std::string>{}))
        folders.push_back(instances / id);
    std::vector<std::filesystem::path> found;
    for (const auto& folder : folders) {
        // A link in a folder's place leads out of the launcher's own folders.
        std::error_code ec;
        if (std::filesystem::symlink_status(folder, ec).type() !=
            std::filesystem::file_type::directory)
            continue;
        for (auto& file : platform::uuid_named_files(folder, platform::kAtomicTempPrefix,
                                                     platform::kAtomicTempSuffix)) {
            const auto changed = std::filesystem::last_write_time(file, ec);
            if (older_than && (ec || changed >= *older_than)) continue;
            found.push_back(std::move(file));
        }
    }
    return found;
}

std::vector<std::filesystem::path> record_leftovers(Core& core) {
    const auto jobs = core.downloads->list_jobs();
    const auto starting = [&](const std::filesystem::path& server_folder) {
        const std::string key =
            std::string(downloads::key_prefix::server) + server_folder.filename().native();
        return std::ranges::any_of(jobs, [&](const downloads::Job& job) {
            return job.instance_id == key && downloads::is_active_status(job.status);
        });
    };
    std::vector<std::filesystem::path> found =
        servers::software_choice_leftovers(servers_folder(core));
    std::erase_if(found, [&](const auto& file) { return starting(file.parent_path()); });
    if (std::ranges::none_of(jobs, [](const downloads::Job& job) {
            return downloads::is_active_status(job.status);
        }))
        std::ranges::move(minecraft::stored_version_leftovers(core.data_root()),
                          std::back_inserter(found));
    std::ranges::move(
        atomic_write_leftovers(core.data_root(),
                               std::filesystem::file_time_type::clock::now() - kAbandonedWriteAge),
        std::back_inserter(found));
    return found;
}

void remove_record_leftovers(const Core& core) {
    // No job of this process has run yet, whatever the restored list says of the last one's.
    for (const auto& file : servers::software_choice_leftovers(servers_folder(core)))
        (void)platform::remove_plain_file(file);
    for (const auto& file : minecraft::stored_version_leftovers(core.data_root()))
        (void)platform::remove_plain_file(file);
}

void remove_atomic_write_leftovers(const Core& core) {
    for (const auto& file : atomic_write_leftovers(core.data_root()))
        (void)platform::remove_plain_file(file);
}

}  // namespace varuno::app
