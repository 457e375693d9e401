#pragma once
// Core: the one shared application state of the back end. Each field guards itself.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/permit_lock.hpp"
#include "app/result.hpp"
#include "downloads/job_manager.hpp"
#include "storage/database.hpp"
#include "updates/update_state.hpp"

namespace varuno::app {

class Core {
public:
    // Builds Core for a data root; the first failure is returned as its sentence.
    static Result<std::shared_ptr<Core>> create(const std::filesystem::path& data_root);

    const std::filesystem::path& data_root() const { return data_root_; }

    storage::StoragePaths storage;
    std::shared_ptr<downloads::JobManager> downloads;
    // One permit: the download turn and the other exclusive file operations.
    std::shared_ptr<PermitLock> data_work_lock = PermitLock::create();
    updates::UpdateState update;
    std::mutex guard_lock;
    std::atomic<std::uint32_t> recovering_runs{0};
    std::atomic<bool> protecting_data{false};

private:
    Core(std::filesystem::path data_root, storage::StoragePaths paths,
         std::shared_ptr<downloads::JobManager> jobs)
        : storage(std::move(paths)), downloads(std::move(jobs)), data_root_(std::move(data_root)) {}
    std::filesystem::path data_root_;
};

}  // namespace varuno::app
