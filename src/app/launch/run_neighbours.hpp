#pragma once
// What a game run asks of the subsystems around it: game monitoring, LAN hosting, deferred mod
// updates and the recovery of interrupted restores and mod installs. Each is the least that a
// run needs; the subsystem that owns the work fills it in as it is built.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::app {

class Core;

inline constexpr const char* kDeferredUpdateSkipped =
    "게임이 정상 종료되지 않았거나 다른 실행이 감지되어 적용하지 않았습니다. 다시 검토해 주세요.";

// Game monitoring: registers the started game when the process table shows it. Never fails.
void track_game_process(Core& core, std::string_view run_id, std::string_view instance_id, pid_t pid);
void forget_game_process(Core& core, std::string_view run_id);

// LAN hosting: the run's hosting session, if any, is told to stop and removed.
void mark_running_game_entry(Core& core, std::string_view run_id);

// Takes the run out of the running games under the run-end lock and releases, or sets aside,
// the deferred mod updates of its instance that waited for it. Never fails.
void run_deferred_updates(Core& core, std::string_view run_id, bool normal_exit);

// Interrupted backup restores and mod installs are finished before game data is used again.
// Neither subsystem keeps journals yet, so there is nothing to finish.
Status recover_interrupted_restore(Core& core);
Status recover_mod_installs(Core& core);

}  // namespace varuno::app
