#include "app/commands/pack_compare_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/pack_comparisons.hpp"

namespace varuno::app {

void register_pack_compare_commands(Dispatcher& d) {
    d.add(
        "compare_pack",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(source_id, c.args.text("sourceId"));
            VARUNO_TRY(optional, c.args.list<std::string>("optional"));
            VARUNO_TRY(comparison, compare_pack_with_instance(*core, id, source_id, optional));
            return to_json_text(comparison);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
