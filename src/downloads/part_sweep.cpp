#include "downloads/part_sweep.hpp"

#include "base/runtime.hpp"
#include "downloads/download_file.hpp"

namespace varuno::downloads {

void PartSweep::begin() {
    std::lock_guard lock(mutex_);
    pending_ = true;
}

void PartSweep::end() {
    {
        std::lock_guard lock(mutex_);
        pending_ = false;
    }
    ended_cv_.notify_all();
}

bool PartSweep::ended() const {
    std::lock_guard lock(mutex_);
    return !pending_;
}

bool PartSweep::wait_for(std::chrono::milliseconds most) const {
    std::unique_lock lock(mutex_);
    return ended_cv_.wait_for(lock, most, [this] { return !pending_; });
}

void start_part_sweep(std::shared_ptr<PartSweep> sweep, std::filesystem::path data_root,
                      std::function<void()> at_start) {
    sweep->begin();
    base::shared_runtime().spawn_blocking(
        [sweep = std::move(sweep), root = std::move(data_root), at_start = std::move(at_start)] {
            // Downloads wait for the end, whatever ends the removal.
            struct Ender {
                PartSweep& sweep;
                ~Ender() { sweep.end(); }
            } ender{*sweep};
            if (at_start) at_start();
            for (std::string_view folder : kGameFileFolders)
                (void)remove_empty_part_files(root / folder);
        });
}

}  // namespace varuno::downloads
