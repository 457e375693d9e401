#include "app/commands/log_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "diagnostics/instance_log.hpp"
#include "diagnostics/log_diagnosis.hpp"
#include "diagnostics/server_log.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "servers/server_record.hpp"
#include "servers/server_store.hpp"

namespace varuno::app {

namespace {

Result<std::string> read_instance_log(CommandContext& c) {
    VARUNO_TRY(core, c.core());
    VARUNO_TRY(id, c.args.text("id"));
    // Loaded only to prove the instance exists; its refusal is the sentence shown.
    VARUNO_TRY(instance, instances::load_instance(core->storage, id));
    VARUNO_TRY(game_dir, instances::instance_game_dir(core->storage, instance.id));
    return diagnostics::read_run_logs(core->storage.data_root, instance.id, game_dir);
}

Result<std::string> read_server_log(CommandContext& c) {
    VARUNO_TRY(core, c.core());
    VARUNO_TRY(id, c.args.text("id"));
    VARUNO_TRY(server, servers::load_server(core->storage, id));
    // Copied under the registry's lock; the file is read without it.
    const auto lines = core->servers.console_lines(server.id);
    VARUNO_TRY(dir, servers::server_dir(core->storage, server.id));
    return diagnostics::read_server_session_log(dir, lines);
}

}  // namespace

void register_log_commands(Dispatcher& d) {
    d.add(
        "recent_log",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(text, read_instance_log(c));
            return to_json_text(text);
        },
        /*blocking=*/true);
    d.add(
        "diagnose_instance",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(text, read_instance_log(c));
            return to_json_text(diagnostics::diagnose_log(text));
        },
        /*blocking=*/true);
    d.add(
        "diagnose_server",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(text, read_server_log(c));
            return to_json_text(diagnostics::diagnose_log(text));
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
