#include "app/commands/download_commands.hpp"

#include <cstdint>
#include <mutex>
#include <string>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/prefetch.hpp"
#include "downloads/job_manager.hpp"

namespace varuno::app {

void register_download_commands(Dispatcher& dispatcher) {
    dispatcher.add("set_download_limit", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(mib, c.args.whole<std::uint64_t>("mib"));
        // A main-thread command: it never waits for guard_lock.
        std::unique_lock lock(core->guard_lock, std::try_to_lock);
        if (!lock.owns_lock()) return fail(guard_busy_sentence(*core));
        VARUNO_CHECK(core->downloads->set_download_limit_body(core->storage, mib));
        return null_json();
    });
    dispatcher.add("control_job", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(action, c.args.text("action"));
        VARUNO_CHECK(core->downloads->control_job_body(id, action));
        return null_json();
    });
    dispatcher.add("prefetch_game", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(parent, c.args.text("parent"));
        VARUNO_TRY(instance, c.args.optional_text("instanceId"));
        VARUNO_CHECK(prefetch_game_body(*core, parent, instance));
        return null_json();
    });
}

}  // namespace varuno::app
