#include "app/commands/social_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "social/hub.hpp"

namespace varuno::app {

void register_social_commands(Dispatcher& d) {
    d.add("social_view", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(view, social::social_view(core->social));
        return to_json_text(view);
    });
    d.add("social_code", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(code, social::social_code(core->social));
        return to_json_text(code);
    });
    d.add("social_action", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(action, c.args.record<social::Action>("action"));
        if (auto refused = data_guard_message(*core)) return fail(*refused);
        VARUNO_CHECK(social::run_social_action(social_host(core), action));
        return null_json();
    });
}

}  // namespace varuno::app
