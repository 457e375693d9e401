// The road of one server start, step by step: check the address, read the version document,
// prepare the software and Java, fetch the files, open the log, start the process and watch it.
#include <fmt/format.h>

#include <optional>
#include <span>

#include "app/core.hpp"
#include "app/guards.hpp"
#include "app/manifest_look.hpp"
#include "app/server_runs.hpp"
#include "base/runtime.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "downloads/job_ticker.hpp"
#include "downloads/checkpoints.hpp"
#include "downloads/no_space.hpp"
#include "launch/low_memory_notice.hpp"
#include "minecraft/version_manifest.hpp"
#include "servers/loader_install/install_server.hpp"
#include "servers/run/connection.hpp"
#include "servers/run/server_marker.hpp"
#include "servers/run/server_process.hpp"
#include "servers/server_settings.hpp"
#include "servers/software/server_software.hpp"
#include "servers/server_store.hpp"

namespace varuno::app {

using downloads::TaskError;
using downloads::TaskOutcome;

namespace {

constexpr std::string_view kMemoryLabel = "서버";

// What the steps of one start hand on to each other.
struct StartRun {
    StartRun(std::shared_ptr<Core> core, std::string job_id, servers::LocalServer server,
             downloads::JobControlPtr control)
        : core(std::move(core)),
          job_id(std::move(job_id)),
          server(std::move(server)),
          control(std::move(control)) {}

    std::shared_ptr<Core> core;
    std::string job_id;
    servers::LocalServer server;
    downloads::JobControlPtr control;
    std::optional<base::Permit> turn;

    minecraft::VersionJson document;
    servers::ServerLaunchPlan plan;
    java::JavaRuntime java;
    std::filesystem::path folder;
    platform::ProcessSpec spec;
    std::shared_ptr<servers::ServerLog> log;
    std::optional<platform::ChildProcess> child;

    void phase(std::string_view word, std::string_view message) const {
        core->downloads->set_job_running(job_id, word, message);
    }
    void console(std::string_view line) const {
        core->servers.push_console_line(server.id, std::string(line));
    }
};

// A test bind of the server's address: the port in use and an address no longer this PC's are
// told apart.
Status check_server_address(const servers::LocalServer& server) {
    const std::string address = fmt::format("{}:{}", server.bind_ip, server.port);
    switch (servers::test_bind(server.bind_ip, server.port)) {
        case servers::BindTest::bound:
            return {};
        case servers::BindTest::address_gone:
            return fail(fmt::format(fmt::runtime(sentence::server_address_gone), address));
        default:
            return fail(fmt::format(fmt::runtime(sentence::server_port_unavailable), address));
    }
}

Status read_version_document(StartRun& run) {
    Core& core = *run.core;
    // From the turn on the job is at work, not waiting in the queue.
    downloads::show_quiet_hosts(run.core->downloads, run.job_id, *run.control);
    run.phase(downloads::phase::metadata, sentence::server_preparing);
    // An installed server starts without the official host, from its stored, checked document:
    // the manifest is asked beside, and waited for a few seconds at most.
    run.control->offline_start_allowed = true;
    run.control->keeps_version_documents = true;
    if (auto look = ManifestLook::start(run.core, run.server.version, run.control)) {
        auto confirmed = look->finish();
        if (!confirmed) return std::unexpected(std::move(confirmed.error()));
    }
    VARUNO_TRY(document, minecraft::fetch_version_json(*core.web_client, core.storage,
                                                       custom_versions::load_custom_version,
                                                       run.server.version, run.control.get()));
    run.document = std::move(document);
    return {};
}

Status prepare_software(StartRun& run) {
    Core& core = *run.core;
    downloads::JobControl& control = *run.control;
    const std::string id = run.server.id;
    // The installer's lines go to the console of a launcher that may close meanwhile.
    servers::loader_install::LoaderJob job{
        *core.downloads, run.job_id, control, core.java_probes,
        [weak = std::weak_ptr<Core>(run.core), id](std::string line) {
            if (auto registry = server_registry_of(weak))
                registry->push_console_line(id, std::move(line));
        }};
    VARUNO_TRY(plan,
               servers::prepare_server_software({*core.web_client, core.storage, &control, &job},
                                                run.server, run.document));
    VARUNO_TRY(folder, servers::server_dir(core.storage, id));
    // Asked in the folder the server runs in.
    VARUNO_TRY(java, servers::loader_install::select_server_java(core.storage, job,
                                                                 plan.java_major, folder));
    run.plan = std::move(plan);
    run.java = std::move(java);
    run.folder = std::move(folder);
    // The version document or the build's confirmation came from what the install stored.
    if (control.started_offline) run.console(sentence::server_offline_start);
    return {};
}

// Every file of the plan fetched or checked; the download turn goes back once they are.
Status fetch_server_files(StartRun& run) {
    Core& core = *run.core;
    downloads::reset_job_rate(*run.control);
    run.phase(downloads::phase::downloads, sentence::server_downloading);
    std::uint64_t total = 0;
    for (const downloads::DownloadItem& file : run.plan.files) total += file.size;
    core.downloads->set_job_status(run.job_id, downloads::status::running,
                                   sentence::server_downloading, 0, total);
    const std::span<const downloads::DownloadItem> files = run.plan.files;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto placed = downloads::download_file(*core.web_client, files[i], *run.control);
        if (!placed) {
            downloads::count_room_short(*run.control, placed.error(), files.subspan(i));
            return std::unexpected(std::move(placed).error());
        }
    }
    if (run.turn) run.turn->release();
    return downloads::wait_if_paused(*run.control);
}

void claim_memory_notice(const StartRun& run) {
    Core& core = *run.core;
    if (auto notice = launch::claim_low_memory_notice(
            core.storage, run.server.memory_mb, launch::available_memory_bytes(), kMemoryLabel))
        core.notice_tx.send(*notice);
}

void build_server_command(StartRun& run) {
    platform::ProcessSpec& spec = run.spec;
    spec.program = run.java.path;
    if (run.server.software == "forge" || run.server.software == "neoforge")
        spec.args = {"-Dterminal.ansi=false", "-Dterminal.jline=false"};
    spec.args.push_back("-Xms512M");
    spec.args.push_back(fmt::format("-Xmx{}M", run.server.memory_mb));
    spec.args.insert(spec.args.end(), run.plan.arguments.begin(), run.plan.arguments.end());
    spec.working_directory = run.folder;
    spec.in = spec.out = spec.err = platform::Stdio::pipe;
    spec.outlives_handle = true;
}

// The log opened before the last checkpoint, its session header written after it.
Status open_server_log(StartRun& run) {
    VARUNO_TRY(log, servers::ServerLog::open(run.folder / servers::kServerLogName));
    run.log = std::move(log);
    VARUNO_CHECK(downloads::wait_if_paused(*run.control));
    return run.log->write(fmt::format("\n[Varuno server session {}]\n", run.job_id));
}

// The process started between its two markers, its input registered; a server nothing would
// watch is stopped again at once.
Status spawn_server(StartRun& run) {
    Core& core = *run.core;
    // Durable before the server runs: a launcher killed from here on leaves a marker that finds
    // it again, so no server runs that nothing can stop.
    auto pending = servers::write_pending_server_marker(run.folder, run.java.path, run.job_id);
    if (!pending) return fail(std::string(sentence::server_marker_failed));
    auto child = platform::ChildProcess::spawn(run.spec);
    if (!child) {
        servers::remove_server_marker(run.folder);
        return fail(std::string(sentence::server_start_failed));
    }
    auto abandon = [&](std::string_view why) -> Status {
        child->kill_group();
        (void)child->wait();
        servers::remove_server_marker(run.folder);
        return fail(std::string(why));
    };
    core.at_step(kServerSpawnedStep, run.folder);
    if (!servers::write_server_marker(run.folder, std::move(*pending), child->pid()))
        return abandon(sentence::server_marker_failed);
    if (!child->stdin_pipe()) return abandon(sentence::server_stdin_missing);
    if (!child->stdout_pipe()) return abandon(sentence::server_stdout_missing);
    if (!child->stderr_pipe()) return abandon(sentence::server_stderr_missing);
    auto input = std::make_shared<servers::ServerStdin>();
    input->fd = std::move(child->stdin_pipe());
    core.servers.set_input(run.server.id, std::move(input));
    run.child.emplace(std::move(*child));
    return {};
}

void watch_started_server(StartRun& run) {
    Core& core = *run.core;
    // The job shows the process as started before the watcher can record its end.
    run.phase(downloads::phase::server_starting, sentence::server_process_started);
    std::weak_ptr<downloads::JobManager> jobs = core.downloads;
    servers::watch_server(
        std::move(*run.child),
        {.server_id = run.server.id,
         .log = std::move(run.log),
         .folder = run.folder,
         .exited =
             [jobs, job_id = run.job_id](bool clean, std::string_view message) {
                 if (auto held = jobs.lock()) held->finish_process_job(job_id, clean, message);
             },
         .registry = [weak = std::weak_ptr<Core>(run.core)] { return server_registry_of(weak); }});
}

// The road of one start; the first failure ends it.
TaskOutcome install_and_start(StartRun& run) {
    run.core->servers.set_server_state(run.server.id, "installing");
    VARUNO_CHECK(check_server_address(run.server));
    VARUNO_CHECK(downloads::wait_if_paused(*run.control));
    VARUNO_CHECK(read_version_document(run));
    VARUNO_CHECK(prepare_software(run));
    VARUNO_CHECK(fetch_server_files(run));
    claim_memory_notice(run);
    run.core->servers.set_server_state(run.server.id, "starting");
    build_server_command(run);
    VARUNO_CHECK(open_server_log(run));
    VARUNO_CHECK(spawn_server(run));
    watch_started_server(run);
    return {};
}

// Ends the job of a start that did not get its server running, then the server's state: a start
// the player called off leaves the server stopped, any other end is a failure with its reason.
void end_unfinished_start(const StartRun& run, TaskOutcome outcome) {
    Core& core = *run.core;
    // A transfer the cancel broke off fails with its own words; the job says what happened.
    if (run.control->cancelled.load())
        outcome = std::unexpected(TaskError(Failure(std::string(downloads::message::cancelled))));
    core.downloads->finish_job(run.job_id, outcome);
    // Settled now: a cancel lands only while the job still has its control.
    const bool cancelled = run.control->cancelled.load();
    core.servers.set_server_state(run.server.id, cancelled ? servers::kStoppedState : "failed");
    run.console(cancelled ? downloads::message::cancelled : outcome.error().failure.message);
}

void server_start_task(StartRun run) {
    Core& core = *run.core;
    downloads::JobTicker ticker(base::shared_runtime().workers().get_executor(), core.downloads,
                                run.job_id);
    auto outcome = downloads::run_task_body([&] { return install_and_start(run); });
    if (run.turn) run.turn->release();
    ticker.stop();
    if (outcome)
        core.downloads->finish_job(run.job_id, outcome);
    else
        end_unfinished_start(run, std::move(outcome));
}

}  // namespace

Result<std::string> start_server_body(const std::shared_ptr<Core>& core, std::string_view id) {
    const std::string server_id(id);
    if (core->servers.restarting(server_id)) return fail(std::string(sentence::server_restarting));
    VARUNO_CHECK(servers::recover_server_settings(core->storage, id));
    auto server = servers::load_server(core->storage, id);
    if (!server) return fail(server.error());
    if (!core->servers.try_queue(server_id))
        return fail(std::string(sentence::server_already_running));
    auto created = core->downloads->enqueue_download_job(
        fmt::format("{}{}", downloads::key_prefix::server, id));
    if (!created) {
        core->servers.set_server_state(server_id, "failed");
        return fail(created.error());
    }
    core->servers.clear_console(server_id);
    const std::string job_id = created->id;
    auto control = created->control;
    auto on_turn = [core, job_id, server = std::move(*server),
                    control](Result<base::Permit> turn) mutable {
        base::shared_runtime().spawn_blocking(
            [run = StartRun(core, job_id, std::move(server), control),
             turn = std::move(turn)]() mutable {
                if (!turn) {
                    end_unfinished_start(run, std::unexpected(TaskError(turn.error())));
                    return;
                }
                run.turn = std::move(*turn);
                server_start_task(std::move(run));
            });
    };
    downloads::wait_for_download_turn(core->downloads, job_id, control, core->data_work_lock,
                                      base::shared_runtime().workers().get_executor(),
                                      std::move(on_turn));
    return job_id;
}

Result<std::string> start_server(const std::shared_ptr<Core>& core, std::string_view id) {
    VARUNO_TRY(lock, take_change_lock(*core));
    return start_server_body(core, id);
}

}  // namespace varuno::app
