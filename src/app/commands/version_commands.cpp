#include "app/commands/version_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "minecraft/version_manifest.hpp"

namespace varuno::app {

void register_version_commands(Dispatcher& dispatcher) {
    dispatcher.add(
        "list_versions",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(versions, minecraft::list_versions(*core->web_client));
            return to_json_text(versions);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
