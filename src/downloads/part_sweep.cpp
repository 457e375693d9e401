#include "downloads/part_sweep.hpp"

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

void start_part_sweep(base::SideWork& owner, std::shared_ptr<PartSweep> sweep,
                      std::filesystem::path data_root, std::function<void()> at_start) {
    sweep->begin();
    // Downloads wait for the end, whatever ends the removal: run, stopped or dropped unrun.
    struct Ender {
        std::shared_ptr<PartSweep> sweep;
        explicit Ender(std::shared_ptr<PartSweep> s) : sweep(std::move(s)) {}
        Ender(Ender&&) = default;
        ~Ender() {
            if (sweep) sweep->end();
        }
    };
    owner.spawn_blocking([ender = Ender(std::move(sweep)), root = std::move(data_root),
                          at_start = std::move(at_start)](const std::atomic<bool>& stopping) {
        if (at_start) at_start();
        for (std::string_view folder : kGameFileFolders) {
            if (stopping.load()) return;
            (void)remove_empty_part_files(root / folder);
        }
    });
}

}  // namespace varuno::downloads
