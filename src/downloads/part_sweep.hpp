#pragma once
// The start-up removal of the empty part files killed installations left in the game-file
// folders. It runs beside the start; until it ends no download may open a part file there,
// since the removal could take one from under a transfer that just opened it.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "base/side_work.hpp"

namespace varuno::downloads {

class PartSweep {
  public:
    // Pending until end() is called.
    void begin();
    void end();
    bool ended() const;
    // Waits at most `most` for the end; whether it came.
    bool wait_for(std::chrono::milliseconds most) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_cv_;
    bool pending_ = false;
};

// Marks the sweep pending and removes the empty part files of every game-file folder under
// `data_root` as side work of `owner`, then ends it. `at_start` runs there first. An owner that
// ends first stops it between folders, or drops it unbegun; it ends either way.
void start_part_sweep(base::SideWork& owner, std::shared_ptr<PartSweep> sweep,
                      std::filesystem::path data_root, std::function<void()> at_start = {});

}  // namespace varuno::downloads
