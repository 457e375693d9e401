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

// What `read` (data root, instance id, game folder) gives of the instance the command names.
template <class Read>
auto read_instance(CommandContext& c, Read read)
    -> decltype(read(std::filesystem::path(), std::string_view(), std::filesystem::path())) {
    VARUNO_TRY(core, c.core());
    VARUNO_TRY(id, c.args.text("id"));
    // Loaded only to prove the instance exists; its refusal is the sentence shown.
    VARUNO_TRY(instance, instances::load_instance(core->storage, id));
    VARUNO_TRY(game_dir, instances::instance_game_dir(core->storage, instance.id));
    return read(core->storage.data_root, instance.id, game_dir);
}

Result<diagnostics::RunTexts> read_server_run(CommandContext& c) {
    VARUNO_TRY(core, c.core());
    VARUNO_TRY(id, c.args.text("id"));
    VARUNO_TRY(server, servers::load_server(core->storage, id));
    // Copied under the registry's lock; the file is read without it.
    const auto lines = core->servers.console_lines(server.id);
    VARUNO_TRY(dir, servers::server_dir(core->storage, server.id));
    return diagnostics::read_server_session_texts(dir, lines,
                                                  server_session_pending(*core, server.id));
}

// The run diagnosed knowing whether its game or server, by `runs` (Core, the id), runs yet.
template <class Runs>
CommandResult diagnosed(CommandContext& c, const diagnostics::RunTexts& run, Runs runs,
                        diagnostics::Origin origin) {
    VARUNO_TRY(core, c.core());
    VARUNO_TRY(id, c.args.text("id"));
    const auto session =
        runs(*core, id) ? diagnostics::Session::running : diagnostics::Session::ended;
    return to_json_text(diagnostics::diagnose_masked_log(run.shown, run.searched, session, origin));
}

}  // namespace

void register_log_commands(Dispatcher& d) {
    d.add(
        "recent_log",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(text, read_instance(c, diagnostics::read_run_logs));
            return to_json_text(text);
        },
        /*blocking=*/true);
    d.add(
        "diagnose_instance",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(run, read_instance(c, diagnostics::read_run_texts));
            return diagnosed(
                c, run, [](Core& core, const std::string& id) { return instance_runs(core, id); },
                diagnostics::Origin::game);
        },
        /*blocking=*/true);
    d.add(
        "diagnose_server",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(run, read_server_run(c));
            return diagnosed(
                c, run,
                [](Core& core, const std::string& id) { return server_session_runs(core, id); },
                diagnostics::Origin::server);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
