#pragma once
// The application state as the `--linux-check` self-test builds, reads and drops it.

#include <memory>

#include "app/core.hpp"
#include "linux_check/linux_check.hpp"

namespace varuno::app {

class SelfTestBackEnd final : public linux_check::BackEnd {
  public:
    Status open(const std::filesystem::path& data_root) override;
    void close() override;
    const storage::StoragePaths& paths() const override { return core_->storage; }
    Result<linux_check::SnapshotView> snapshot() override;
    Result<bool> auto_update_check_gave_status() override;

  private:
    std::shared_ptr<Core> core_;
};

}  // namespace varuno::app
