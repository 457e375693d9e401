#include "app/commands/ai_commands.hpp"

#include "ai/ask.hpp"
#include "ai/catalog.hpp"
#include "ai/chat.hpp"
#include "ai/install.hpp"
#include "ai/runner.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "base/runtime.hpp"
#include "diagnostics/instance_log.hpp"
#include "diagnostics/server_log.hpp"
#include "instances/environments.hpp"
#include "servers/server_record.hpp"

namespace varuno::app {

namespace {

ai::AiContext ai_context(const std::shared_ptr<Core>& core) {
    ai::AiContext c;
    c.storage = core->storage;
    c.state = &core->ai;
    c.data_lock = core->data_work_lock;
    c.instance_log = [core](std::string_view id) -> Result<diagnostics::RunTexts> {
        VARUNO_TRY(game_dir, instances::instance_game_dir(core->storage, id));
        return diagnostics::read_run_texts(core->storage.data_root, id, game_dir);
    };
    c.server_log = [core](std::string_view id) -> Result<diagnostics::RunTexts> {
        const auto lines = core->servers.console_lines(std::string(id));
        VARUNO_TRY(dir, servers::server_dir(core->storage, id));
        return diagnostics::read_server_session_texts(dir, lines,
                                                      app::server_session_pending(*core, id));
    };
    c.instance_running = [core](std::string_view id) { return app::instance_runs(*core, id); };
    c.server_running = [core](std::string_view id) { return app::server_session_runs(*core, id); };
    c.server_states = [core]() -> Result<std::map<std::string, std::string>> {
        return core->servers.states();
    };
    c.engine = [core](const ai::EngineRequest& request) {
        return ai::run_engine(core->data_root(), core->ai, request);
    };
    return c;
}

// The array form may leave off its last value, "previous".
Result<ai::ChatInput> read_chat_input(const CommandArgs& args) {
    const nlohmann::json& raw = args.raw();
    if (raw.is_object()) {
        const auto found = raw.find("request");
        if (found != raw.end() && found->is_array() && found->size() == 5) {
            nlohmann::json patched = raw;
            patched["request"].push_back(nullptr);
            return CommandArgs(args.command(), patched).record<ai::ChatInput>("request");
        }
    }
    return args.record<ai::ChatInput>("request");
}

}  // namespace

void register_ai_commands(Dispatcher& d) {
    d.add(
        "ai_scan",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(scan, ai::scan_ai(core->data_root(), core->ai));
            return to_json_text(scan);
        },
        /*blocking=*/true);
    d.add("ai_cancel", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        core->ai.cancel.store(true);
        return null_json();
    });
    d.add(
        "ai_install",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(model_id, c.args.text("modelId"));
            VARUNO_TRY(consent, c.args.flag("consent"));
            ai::InstallContext context{core->data_root(), &core->ai, core->data_work_lock,
                                       core->downloads, core->http_options};
            VARUNO_TRY(started, ai::begin_ai_install(context, model_id, consent));
            const std::string id = started.job_id;
            auto install = std::make_shared<ai::AiInstall>(std::move(started));
            base::shared_runtime().spawn_blocking([core, context, install] {
                auto outcome = downloads::run_task_body(
                    [&] { return ai::download_ai_files(context, *install); });
                core->downloads->finish_job(install->job_id, outcome);
                install->data.release();
                install->gate.release();
            });
            return to_json_text(id);
        },
        /*blocking=*/true);
    d.add(
        "ai_ask",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            ai::AskRequest request;
            VARUNO_TRY(model_id, c.args.text("modelId"));
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(mode, c.args.text("mode"));
            VARUNO_TRY(backend, c.args.text("backend"));
            VARUNO_TRY(text, c.args.text("text"));
            VARUNO_TRY(answer, ai::ask_ai(ai_context(core), {model_id, id, mode, backend, text}));
            return to_json_text(answer);
        },
        /*blocking=*/true);
    d.add(
        "ai_chat",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            // The array form may leave off its last value, "previous".
            VARUNO_TRY(input, read_chat_input(c.args));
            VARUNO_TRY(reply, ai::ai_chat(ai_context(core), std::move(input)));
            return to_json_text(reply);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
