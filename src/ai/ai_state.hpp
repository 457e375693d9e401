#pragma once
// The AI part of Core: one permit for all AI work, the cancel flag the engine runner watches, and
// where the helper reads this machine's memory and processors.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/permit_lock.hpp"
#include "storage/volume.hpp"

namespace varuno::ai {

// Memory and processors as the system reports them now.
struct MachineReading {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
    std::uint32_t cores = 0;
};
using MachineReader = std::function<MachineReading()>;

// This machine: MemTotal and MemAvailable of /proc/meminfo, the online logical processors.
MachineReading read_machine();

struct AiState {
    // At most one AI job at a time; only ever tried, never waited for.
    std::shared_ptr<base::PermitLock> gate = base::PermitLock::create();
    std::atomic<bool> cancel{false};
    // The machine and the volume statistics the scans read (tests put stand-ins here).
    MachineReader machine = read_machine;
    storage::VolumeQuery volume = storage::volume_space;
};

}  // namespace varuno::ai
