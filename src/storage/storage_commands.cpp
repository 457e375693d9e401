/*
 * Registers the command that saves the user's preferences: it needs the core first, then a
 * well-formed "preferences" record, and replies null once the save succeeds.
 */
#include "storage/storage_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "storage/preferences.hpp"

namespace varuno::storage {

void register_storage_commands(app::Dispatcher& dispatcher) {
    dispatcher.add("save_preferences", [](app::CommandContext& c) -> app::CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(preferences, c.args.record<Preferences>("preferences"));
        VARUNO_CHECK(save_preferences(*core, preferences));
        return app::null_json();
    });
}

}  // namespace varuno::storage
