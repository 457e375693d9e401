#include "app/commands/mod_apply_commands.hpp"

#include "app/core.hpp"
#include "app/deferred_updates.hpp"
#include "app/dispatcher.hpp"
#include "app/mod_apply.hpp"

namespace varuno::app {

void register_mod_apply_commands(Dispatcher& d) {
    d.add(
        "install_mods",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(plan_id, c.args.text("planId"));
            VARUNO_TRY(accepted, c.args.flag("accepted"));
            VARUNO_TRY(shared_accepted, c.args.flag("sharedAccepted"));
            VARUNO_TRY(job_id, install_mods_body(core, plan_id, accepted, shared_accepted));
            return to_json_text(job_id);
        },
        true);
    d.add(
        "defer_mod_update",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(plan_id, c.args.text("planId"));
            VARUNO_TRY(accepted, c.args.flag("accepted"));
            VARUNO_CHECK(defer_mod_update_body(*core, plan_id, accepted));
            return null_json();
        },
        true);
    d.add("cancel_deferred_update", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(plan_id, c.args.text("planId"));
        VARUNO_CHECK(cancel_deferred_update_body(*core, plan_id));
        return null_json();
    });
}

}  // namespace varuno::app
