#pragma once
// The automatic backup scheduler started by the setup hook. Least form: the ticks, the weak hold
// on Core and the pass on the blocking pool are in place; the pass finds nothing to do until
// backups and their automatic policies exist, so it emits nothing yet.

#include <chrono>
#include <memory>

#include "app/app_handle.hpp"

namespace varuno::app {

class Core;

inline constexpr std::chrono::milliseconds kBackupSchedulerPeriod{60'000};

// Runs a pass at once and then once per period (missed ticks are skipped, never caught up),
// holding Core only while a pass runs; ends at the first tick after Core is gone.
void run_backup_scheduler(std::shared_ptr<AppHandle> app, std::weak_ptr<Core> core,
                          std::chrono::milliseconds period = kBackupSchedulerPeriod);

}  // namespace varuno::app
