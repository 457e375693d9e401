#include "app/commands/server_run_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/server_runs.hpp"
#include "servers/run/server_process.hpp"

namespace varuno::app {

void register_server_run_commands(Dispatcher& d) {
    // Each waits for the change lock or writes to a pipe: on the blocking pool.
    d.add(
        "start_server",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(job_id, start_server(core, id));
            return to_json_text(job_id);
        },
        /*blocking=*/true);
    d.add(
        "server_command",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(command, c.args.text("command"));
            VARUNO_CHECK(servers::issue_console_command(core->servers, std::string(id), command));
            return null_json();
        },
        /*blocking=*/true);
    d.add(
        "restart_server",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_CHECK(restart_server(core, id));
            return null_json();
        },
        /*blocking=*/true);
    d.add(
        "server_players",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(query, c.args.flag("queryOnline"));
            VARUNO_TRY(players, server_players(core, id, query));
            return to_json_text(players);
        },
        /*blocking=*/true);
    d.add(
        "manage_server_player",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(action, c.args.text("action"));
            VARUNO_TRY(name, c.args.text("name"));
            VARUNO_TRY(reason, c.args.text("reason"));
            VARUNO_TRY(confirmed, c.args.flag("confirmed"));
            VARUNO_CHECK(manage_server_player(core, id, action, name, reason, confirmed));
            return null_json();
        },
        /*blocking=*/true);
    d.add(
        "diagnose_server_connection",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(diagnosis, diagnose_server_connection(core, id));
            return to_json_text(diagnosis);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
