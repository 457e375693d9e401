#pragma once
// Completing an open update hand-off: the settings of the last update emptied, the pending file
// removed when it names this attempt, the flags lowered.

#include <filesystem>
#include <functional>
#include <mutex>

#include "base/result.hpp"
#include "storage/store.hpp"
#include "updates/handoff_records.hpp"
#include "updates/update_state.hpp"

namespace varuno::updates {

// What the runtime changes, handed over by Core's owner.
struct HandoffHost {
    std::mutex& work_lock;
    const storage::StoragePaths& storage;
    UpdateState& state;
    // The running program's own executable as the system reports it.
    std::function<Result<std::filesystem::path>()> own_executable;
};

// A failure leaves the hand-off open: the record stays and the flag stays raised.
Status handoff_runtime(const PendingUpdate& record, HandoffHost& host);

}  // namespace varuno::updates
