#include "app/core.hpp"

namespace varuno::app {

Result<std::shared_ptr<Core>> Core::create(const std::filesystem::path& data_root) {
    VARUNO_TRY(storage, storage::init_storage(data_root));
    VARUNO_TRY(jobs, downloads::JobManager::restore_jobs(storage));
    VARUNO_CHECK(jobs->load_download_limit(storage));
    return std::shared_ptr<Core>(new Core(data_root, std::move(storage), std::move(jobs)));
}

}  // namespace varuno::app
