#include "app/commands/storage_commands.hpp"

#include <mutex>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"

namespace varuno::app {

Status save_preferences(Core& core, const storage::Preferences& preferences) {
    // The main thread never waits: a held change lock means a storage move or cleanup runs.
    std::unique_lock lock(core.guard_lock, std::try_to_lock);
    if (!lock.owns_lock()) return fail(guard_busy_sentence(core));
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return storage::store_preferences(core.storage, preferences);
}

void register_storage_commands(Dispatcher& dispatcher) {
    dispatcher.add("save_preferences", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(preferences, c.args.record<storage::Preferences>("preferences"));
        VARUNO_CHECK(save_preferences(*core, preferences));
        return null_json();
    });
}

}  // namespace varuno::app
