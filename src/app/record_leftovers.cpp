#include "app/record_leftovers.hpp"

#include <algorithm>
#include <iterator>

#include "app/core.hpp"
#include "downloads/job.hpp"
#include "minecraft/stored_version.hpp"
#include "platform/files.hpp"
#include "servers/server_record.hpp"
#include "servers/software_choice.hpp"

namespace varuno::app {

namespace {

std::filesystem::path servers_folder(const Core& core) {
    return core.data_root() / servers::kServersFolder;
}

}  // namespace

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
    return found;
}

void remove_record_leftovers(const Core& core) {
    // No job of this process has run yet, whatever the restored list says of the last one's.
    for (const auto& file : servers::software_choice_leftovers(servers_folder(core)))
        (void)platform::remove_plain_file(file);
    for (const auto& file : minecraft::stored_version_leftovers(core.data_root()))
        (void)platform::remove_plain_file(file);
}

}  // namespace varuno::app
