#pragma once
// The optimization commands: the diagnosis of an instance on this machine, reviewed memory
// changes with their restorable records, reviewed graphics changes behind a protective backup,
// and live game monitoring. The changing bodies wait for guard_lock on the blocking pool; the
// one main-thread command (stopping the monitor) never waits.

#include <cstdint>
#include <string_view>
#include <vector>

#include "backups/snapshot_record.hpp"
#include "base/result.hpp"
#include "optimization/diagnosis.hpp"
#include "optimization/graphics_plan.hpp"
#include "optimization/memory_backup.hpp"

namespace varuno::app {

class AppHandle;
class Core;
class Dispatcher;

inline constexpr std::string_view kOptimizationProgressEvent = "launcher:optimization-progress";

// The blocking stage under guard_lock, then the Java stage without it.
Result<optimization::OptimizationDiagnosis> diagnose_optimization_body(Core& core,
                                                                       std::string_view id);

struct MemoryRequest {
    std::string id;
    std::string revision;
    std::string scanned_at;
    bool confirmed = false;
};
Result<optimization::MemoryBackup> apply_memory_setting(Core& core, const MemoryRequest& request,
                                                        std::uint32_t memory_mb);
Result<optimization::MemoryBackup> restore_memory_setting(Core& core, const MemoryRequest& request,
                                                          std::string_view backup_id);

Result<optimization::GraphicsPlan> preview_graphics_plan(Core& core, std::string_view id,
                                                         std::string_view revision,
                                                         const optimization::OptionValues& values);
Result<backups::Summary> apply_graphics_plan(Core& core, AppHandle& app, std::string_view plan_id,
                                             bool confirmed);

void register_optimization_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
