#pragma once
// What a game run asks of the subsystems around it: game monitoring, LAN hosting and deferred
// mod updates. Each is the least that a run needs; the subsystem that owns the work fills it in
// as it is built.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>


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
void run_deferred_updates(const std::shared_ptr<Core>& core, std::string_view run_id,
                          bool normal_exit);

}  // namespace varuno::app
