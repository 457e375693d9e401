#pragma once
// Which isolated instances' game folders were found free of links, kept until the kernel tells
// of a change on their way: the page asks for every folder each few seconds, and with hundreds of
// instances two lookups each would be most of its answer.

#include <sys/types.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/files.hpp"

namespace varuno::instances {

class GameFolderChecks {
  public:
    // One look at the folders, with the checks locked for its whole length.
    class Pass {
      public:
        // The folder of `id` was found sound and nothing on its way has changed since.
        bool holds(const std::string& id) const;
        // Called before the folder of `id` is checked, so that a change during the check is seen.
        bool watch(const std::string& id);
        // After the check: `sound` keeps the answer, otherwise the watch goes.
        void settle(const std::string& id, bool sound);

      private:
        friend class GameFolderChecks;
        Pass(GameFolderChecks& checks, int base_fd);
        std::unique_lock<std::mutex> lock_;
        GameFolderChecks& checks_;
        int base_fd_;
    };

    GameFolderChecks() = default;
    GameFolderChecks(const GameFolderChecks&) = delete;
    GameFolderChecks& operator=(const GameFolderChecks&) = delete;

    // `base_fd` is the open "instances" folder; answers kept for another folder are dropped.
    Pass begin(int base_fd);

  private:
    void reset();
    void start(int base_fd);
    void drain();
    void forget(const std::string& id, bool remove_watch);

    std::mutex mutex_;
    platform::UniqueFd inotify_;
    int base_watch_ = -1;
    dev_t base_dev_ = 0;
    ino_t base_ino_ = 0;
    std::unordered_map<int, std::string> ids_by_watch_;
    std::unordered_map<std::string, int> watch_by_id_;
};

}  // namespace varuno::instances
