#pragma once
// The open update hand-off as Core holds it: its runtime and the watch loop that waits for the
// updating side's journal. No start-up on this platform supplies a record, so neither runs here.

#include <memory>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "updates/handoff_records.hpp"

namespace varuno::app {

class Core;

// Completes the hand-off under the work lock.
Status handoff_runtime(const updates::PendingUpdate& record, Core& core);

// One pass every 200 ms until the hand-off completes, a rollback is asked for, a failure ends
// the program, or 90 seconds pass. Holds Core only for one pass at a time.
void check_update_markers(AppHandle& app, const updates::PendingUpdate& record,
                          std::weak_ptr<Core> core);

// Raises the flag, stores the record and starts the watch on a detached thread of its own.
void start_handoff_thread(std::shared_ptr<AppHandle> app, updates::PendingUpdate record,
                          const std::shared_ptr<Core>& core);

}  // namespace varuno::app
