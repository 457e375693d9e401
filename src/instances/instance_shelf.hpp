#pragma once
// The instance list for readers that ask often (the page's snapshot): the rows are read each
// time, but a row's text is parsed again only when it changed.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"

namespace varuno::instances {

class InstanceShelf {
  public:
    // What list_instances gives, with the same failures.
    Result<std::vector<Instance>> list(const storage::StoragePaths& paths);

  private:
    struct Kept {
        std::string text;
        Instance instance;
        std::uint64_t seen = 0;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Kept> by_id_;
    std::uint64_t reads_ = 0;
};

}  // namespace varuno::instances
