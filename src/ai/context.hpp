#pragma once
// What the helper's questions and chat use of the rest of the launcher, handed in by the command
// layer: the stored records, the logs, the launcher's server states, the AI state and the
// data-operations lock, and the engine run itself.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ai/ai_state.hpp"
#include "ai/runner.hpp"
#include "base/permit_lock.hpp"
#include "base/result.hpp"
#include "diagnostics/instance_log.hpp"
#include "storage/database.hpp"

namespace varuno::ai {

struct AiContext {
    storage::StoragePaths storage;
    AiState* state = nullptr;
    std::shared_ptr<base::PermitLock> data_lock;
    // The latest run of an instance, and a server's latest session: the tail the log view shows
    // and the whole that the diagnosis searches, as the diagnosis sheet reads them.
    std::function<Result<diagnostics::RunTexts>(std::string_view id)> instance_log;
    std::function<Result<diagnostics::RunTexts>(std::string_view id)> server_log;
    // Whether a game of the instance, or the server, runs yet, as the launcher tracks it; the
    // diagnosis of a running session differs. Unset counts as not running.
    std::function<bool(std::string_view id)> instance_running;
    std::function<bool(std::string_view id)> server_running;
    // Server id to state word as the launcher records it.
    std::function<Result<std::map<std::string, std::string>>()> server_states;
    // One engine run; run_engine on the data root unless a test replaces it.
    std::function<Result<std::string>(const EngineRequest&)> engine;
};

// The AI gate and the data-operations lock, both tried once, held together until dropped.
struct AiPermits {
    base::Permit gate;
    base::Permit data;
};
Result<AiPermits> take_ai_permits(const AiContext& context, std::string_view gate_busy,
                                  std::string_view data_busy);

}  // namespace varuno::ai
