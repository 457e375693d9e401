#include "app/commands/pack_source_commands.hpp"

#include "app/dispatcher.hpp"
#include "app/pack_sources.hpp"

namespace varuno::app {

namespace packs = mods::packs;

Result<std::optional<packs::PackSource>> choose_pack_import_body(Core& core, AppHandle& app) {
    VARUNO_TRY(picked,
               app.choose_file(packs::kChoosePackTitle, {std::string(packs::kPackFilterName),
                                                         std::string(packs::kPackExtension)}));
    if (!picked) return std::optional<packs::PackSource>{};
    VARUNO_TRY(source, inspect_pack_source(core, *picked));
    return std::optional<packs::PackSource>(std::move(source));
}

void register_pack_source_commands(Dispatcher& d) {
    d.add(
        "choose_pack_import",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(source, choose_pack_import_body(*core, c.app()));
            if (!source) return null_json();
            return to_json_text(*source);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
