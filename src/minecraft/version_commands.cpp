#include "minecraft/version_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "minecraft/version_manifest.hpp"

namespace varuno::minecraft {

void register_version_commands(app::Dispatcher& dispatcher) {
    dispatcher.add(
        "list_versions",
        [](app::CommandContext& c) -> app::CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(versions, list_versions(*core->web_client));
            return app::to_json_text(versions);
        },
        /*blocking=*/true);
}

}  // namespace varuno::minecraft
