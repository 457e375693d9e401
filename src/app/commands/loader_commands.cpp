#include "app/commands/loader_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "loaders/loader_versions.hpp"
#include "loaders/loader_websites.hpp"
#include "loaders/optifine_import.hpp"
#include "platform/desktop_open.hpp"

namespace varuno::app {

Result<std::optional<loaders::LoaderVersion>> choose_optifine_body(Core& core, AppHandle& app) {
    VARUNO_TRY(picked, app.choose_file(kChooseOptifineTitle, {"OptiFine installer", "jar"}));
    if (!picked) return std::optional<loaders::LoaderVersion>{};
    std::lock_guard lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(imported, loaders::import_optifine_installer(core.data_root(), *picked));
    return std::optional<loaders::LoaderVersion>(std::move(imported));
}

void register_loader_commands(Dispatcher& d) {
    d.add(
        "list_loader_versions",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(loader, c.args.text("loader"));
            VARUNO_TRY(game_version, c.args.text("gameVersion"));
            VARUNO_TRY(versions, loaders::fetch_loader_versions(*core->web_client, loader, game_version));
            return to_json_text(versions);
        },
        /*blocking=*/true);
    d.add(
        "choose_optifine",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(chosen, choose_optifine_body(*core, c.app()));
            return to_json_text(chosen);
        },
        /*blocking=*/true);
    d.add("open_loader_website", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(loader, c.args.text("loader"));
        VARUNO_TRY(page, loaders::loader_website(loader));
        VARUNO_CHECK(platform::open_url_with_desktop(std::string(page)));
        return null_json();
    });
}

}  // namespace varuno::app
