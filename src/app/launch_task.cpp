#include "app/launch_task.hpp"

#include <fcntl.h>

#include <future>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/account_services.hpp"
#include "app/core.hpp"
#include "app/manifest_look.hpp"
#include "app/loader_step.hpp"
#include "app/run_neighbours.hpp"
#include "app/run_tracking.hpp"
#include "base/record.hpp"
#include "base/runtime.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "downloads/job_ticker.hpp"
#include "downloads/checkpoints.hpp"
#include "instances/environments.hpp"
#include "instances/launch_options.hpp"
#include "java/discovery.hpp"
#include "launch/command_line.hpp"
#include "launch/game_output.hpp"
#include "launch/launch_account.hpp"
#include "launch/low_memory_notice.hpp"
#include "loaders/install_loader.hpp"
#include "loaders/loader_names.hpp"
#include "loaders/merge_profile.hpp"
#include "minecraft/natives.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "processes/run_records.hpp"
#include "runtime_install/install_java.hpp"
#include "storage/preferences.hpp"

namespace varuno::app {

namespace {

using downloads::TaskError;
using downloads::TaskOutcome;

namespace phase = downloads::phase;

constexpr std::string_view kMetadataStep = "게임 버전 정보 확인 중";
constexpr std::string_view kJavaStep = "필요한 Java 확인 중";
constexpr std::string_view kJavaCheckStep = "Java 호환성 및 메모리 검사 중";
constexpr std::string_view kLaunchingStep = "Minecraft 프로세스 시작 중";
constexpr std::string_view kGameStarted = "게임 프로세스를 시작했습니다. 첫 화면을 준비하는 중입니다.";
constexpr std::string_view kMemoryLabel = "게임";
constexpr const char* kPidNotRecorded =
    "실행 추적 정보 일부를 저장하지 못했습니다. 게임은 계속 실행되며 다음 시작 시 준비 기록으로 다시 확인합니다.";

// What the steps of one launch hand on to each other.
struct LaunchRun {
    LaunchRun(const std::shared_ptr<Core>& core, const std::string& job_id, const instances::Instance& instance,
              const downloads::JobControlPtr& control, bool launch)
        : core(core), job_id(job_id), instance(instance), control_ptr(control), control(*control), launch(launch) {}

    const std::shared_ptr<Core>& core;
    const std::string& job_id;
    const instances::Instance& instance;
    const downloads::JobControlPtr& control_ptr;
    downloads::JobControl& control;
    bool launch = false;

    std::optional<launch::LaunchIdentity> identity;
    minecraft::VersionJson document;
    // What the check before the downloads chose, for the launch's own choice: the same Java path
    // and major, with no installation begun since, choose the same runtime again.
    struct CheckedJava {
        std::uint32_t major = 0;
        std::uint64_t installations = 0;
        java::JavaRuntime runtime;
    };
    std::optional<CheckedJava> checked_java;
    java::JavaRuntime java;
    // Where the game runs; its Java is asked there.
    java::RunPlace place;
    storage::Preferences preferences;
    std::filesystem::path game_dir;
    std::filesystem::path natives_dir;
    std::vector<std::string> arguments;
    std::shared_ptr<launch::GameLog> log;
    bool game_started = false;

    void phase(std::string_view word, std::string_view message) const {
        core->downloads->set_job_running(job_id, word, message);
    }
};

Status resolve_account(LaunchRun& run) {
    VARUNO_TRY(identity,
               launch::resolve_launch_identity(account_services(*run.core), *run.core->downloads,
                                               run.job_id, run.control));
    run.identity = std::move(identity);
    return {};
}

// The game's folder, with the environment it gets (the launcher's own).
Status find_game_place(LaunchRun& run) {
    VARUNO_TRY(game_dir, instances::instance_game_dir(run.core->storage, run.instance.id));
    run.game_dir = std::move(game_dir);
    run.place = java::run_place_in(run.game_dir);
    return {};
}

// Loader installers run on Java too, so only a vanilla preparation goes without.
bool needs_java(const LaunchRun& run) {
    return run.launch || loaders::instance_loader(run.instance) != "vanilla";
}

// The major the version document names.
Result<std::uint32_t> wanted_java_major(LaunchRun& run) {
    VARUNO_CHECK(find_game_place(run));
    // The version document names the Java; a slow host is waited for as preparation.
    run.phase(phase::metadata, kMetadataStep);
    Core& core = *run.core;
    VARUNO_TRY(document, minecraft::ensure_version_json(*core.web_client, core.storage,
                                                        custom_versions::load_custom_version,
                                                        run.instance, &run.control));
    run.phase(phase::java_check, kJavaStep);
    return minecraft::read_java_major(document);
}

// A refusal of the Java ends the job on the Java step, whatever ran beside the check.
Status refuse_java(const LaunchRun& run, Failure refusal) {
    run.phase(phase::java, kJavaStep);
    return fail(std::move(refusal));
}

// What the selection found, kept for the launch's own choice; where none fits, an installation
// when the user allows it, once the document that asks for it is confirmed.
Status settle_java(LaunchRun& run, Result<java::JavaRuntime> found, std::uint32_t major,
                   std::uint64_t installations) {
    if (found) {
        run.checked_java = LaunchRun::CheckedJava{major, installations, std::move(*found)};
        return {};
    }
    Core& core = *run.core;
    // A configured path is the user's choice: nothing is installed in its place.
    if (!run.instance.java_path.empty()) return refuse_java(run, std::move(found.error()));
    VARUNO_TRY(preferences, storage::load_preferences(core.storage));
    if (!preferences.auto_install_java) return refuse_java(run, std::move(found.error()));
    VARUNO_CHECK(downloads::wait_for_confirmed_document(run.control));
    VARUNO_TRY(installed, runtime_install::install_java_runtime(core.data_root(), *core.downloads, run.control,
                                                                run.job_id, major));
    (void)installed;
    return {};
}

// The Java check, then the version's files and the loader. With `side_by_side` (a version whose
// files are installed, its document stored) the Java is asked while the files are checked; a
// Java to install still comes before the loader, whose installer runs on it.
TaskOutcome check_java_and_files(LaunchRun& run, bool side_by_side) {
    Core& core = *run.core;
    auto version_files = [&] {
        return core.services.install_version_files(core, run.instance, run.job_id, run.control_ptr, false);
    };
    std::optional<TaskOutcome> files;
    if (needs_java(run)) {
        VARUNO_TRY(major, wanted_java_major(run));
        const std::uint64_t installations = runtime_install::installations_begun();
        auto select = [&] {
            return java::select_java_runtime(core.data_root(), run.instance.java_path, major,
                                             core.java_probes, run.place);
        };
        Result<java::JavaRuntime> found;
        if (side_by_side) {
            auto selection = std::async(std::launch::async, select);
            files = version_files();
            found = selection.get();
        } else {
            found = select();
        }
        VARUNO_CHECK(settle_java(run, std::move(found), major, installations));
    }
    if (!files) files = version_files();
    if (!*files) return *files;
    // A loader is installed for the document the play confirmed.
    if (loaders::instance_loader(run.instance) != "vanilla")
        VARUNO_CHECK(downloads::wait_for_confirmed_document(run.control));
    return install_instance_loader(core, run.instance, run.job_id, run.control);
}

TaskOutcome read_launch_document(LaunchRun& run) {
    Core& core = *run.core;
    if (run.instance.imported_version) {
        VARUNO_TRY(stored, custom_versions::load_custom_version(core.storage, *run.instance.imported_version));
        if (!stored) return fail(sentence::no_imported_version);
        run.document = std::move(*stored);
        return {};
    }
    VARUNO_TRY(base, minecraft::fetch_version_json(*core.web_client, core.storage,
                                                   custom_versions::load_custom_version,
                                                   run.instance.version, &run.control));
    run.document = std::move(base);
    if (loaders::instance_loader(run.instance) == "vanilla") return {};
    VARUNO_TRY(profile_path, loaders::loader_profile_path(core.data_root(), run.instance));
    auto profile = loaders::read_installed_profile(profile_path);
    if (!profile) return std::unexpected(std::move(profile.error()));
    VARUNO_TRY(merged, loaders::merge_version_json(std::move(run.document), std::move(*profile)));
    run.document = std::move(merged);
    return {};
}

// The check before the downloads chose already for the same major (the run's Java path never
// changes) unless an installation began since: a Java probed every time starts once a play.
Status choose_java(LaunchRun& run) {
    Core& core = *run.core;
    const std::uint32_t major = minecraft::read_java_major(run.document);
    VARUNO_CHECK(find_game_place(run));
    if (run.checked_java && run.checked_java->major == major &&
        run.checked_java->installations == runtime_install::installations_begun()) {
        run.java = std::move(run.checked_java->runtime);
    } else {
        VARUNO_TRY(java, java::select_java_runtime(core.data_root(), run.instance.java_path, major,
                                                   core.java_probes, run.place));
        run.java = std::move(java);
    }
    return {};
}

void send_low_memory_notice(const LaunchRun& run) {
    Core& core = *run.core;
    if (auto notice = launch::claim_low_memory_notice(core.storage, run.instance.memory_mb,
                                                      launch::available_memory_bytes(), kMemoryLabel))
        core.notice_tx.send(*notice);
}

Status build_command_line(LaunchRun& run) {
    Core& core = *run.core;
    VARUNO_TRY(preferences, storage::load_preferences(core.storage));
    VARUNO_TRY(natives_dir, minecraft::instance_natives_dir(core.data_root(), run.instance, run.job_id));
    run.preferences = std::move(preferences);
    run.natives_dir = std::move(natives_dir);
    VARUNO_TRY(arguments, launch::build_launch_command(core.data_root(), run.game_dir, run.instance, run.document,
                                                       run.identity->account, run.identity->access_token,
                                                       run.natives_dir));
    run.arguments = std::move(arguments);
    return {};
}

Result<std::filesystem::path> logs_file(const Core& core, const std::string& name) {
    VARUNO_TRY(path, platform::resolve_safe_path(core.data_root(), "logs/" + name));
    VARUNO_CHECK(platform::create_folders(path.parent_path()));
    return path;
}

Status create_game_log(LaunchRun& run) {
    VARUNO_TRY(path, logs_file(*run.core, "game-" + run.instance.id + "-" + run.job_id + ".log"));
    VARUNO_TRY(log, launch::GameLog::create(path));
    run.log = std::move(log);
    return {};
}

// The end of a game this launcher started, after the exit sentence was written. The run leaves
// the running games before its job ends: a play sent the moment the job reads ended is not
// refused for a game that has gone.
void close_run(const std::shared_ptr<Core>& core, const std::string& run_id, bool restore_on_exit,
               const launch::GameOutcome& outcome) {
    archive_run_record(*core, run_id);
    run_deferred_updates(core, run_id, outcome.success);
    core->downloads->finish_process_job(run_id, outcome.success, outcome.message);
    if (restore_on_exit) core->notice_tx.send("restore");
}

// The ready notice is watched for only when the instance asks for it and its game can give
// the signal; options that cannot be read watch for nothing.
std::shared_ptr<launch::ReadyWatch> pick_game_output_target(const std::shared_ptr<Core>& core,
                                                            const instances::Instance& instance) {
    namespace window = instances::launch_window;
    auto options = window::load_local_launch_options(core->storage, instance.id);
    if (!options || !options->notify || !window::supports_ready_signal(instance)) return nullptr;
    auto watch = std::make_shared<launch::ReadyWatch>();
    watch->name = instance.name;
    watch->notify = [weak = std::weak_ptr<Core>(core)](std::string line) {
        if (auto held = weak.lock()) held->notice_tx.send(std::move(line));
    };
    watch->is_ready = window::is_ready_signal_line;
    return watch;
}

std::string window_word(const LaunchRun& run) {
    const std::string word = run.instance.display.launch_behavior.value_or(run.preferences.launch_behavior);
    return word == "hide" ? "minimize" : word;
}

std::string started_message(const LaunchRun& run) {
    std::string text(kGameStarted);
    if (run.control.started_offline) text += downloads::message::offline_start_note;
    return text;
}

TaskOutcome start_game(LaunchRun& run) {
    const std::shared_ptr<Core>& core = run.core;
    platform::ProcessSpec spec;
    spec.program = run.java.path;
    run.phase(phase::launching, kLaunchingStep);
    VARUNO_TRY(marker, processes::write_run_record(core->storage, run.job_id, run.instance.id, run.java.path,
                                                   core->clock->system_now()));
    spec.args.push_back(std::move(marker));
    spec.args.insert(spec.args.end(), run.arguments.begin(), run.arguments.end());
    // Where its Java was asked what it is.
    spec.working_directory = run.game_dir;
    spec.environment = run.place.environment;
    spec.out = spec.err = platform::Stdio::pipe;
    spec.outlives_handle = true;
    auto child = platform::ChildProcess::spawn(spec);
    if (!child) {
        archive_run_record(*core, run.job_id);
        return std::unexpected(TaskError(Failure(sentence::start_failed), {child.error().message}));
    }
    run.game_started = true;
    if (!processes::record_run_pid(core->storage, run.job_id, child->pid())) set_run_notice(*core, kPidNotRecorded);
    track_game_process(*core, run.job_id, run.instance.id, child->pid());
    {
        std::lock_guard lock(core->running_games.mutex);
        core->running_games.value[run.job_id] = run.instance.id;
    }
    start_play_session(core, run.job_id, run.instance.id);
    run.phase(phase::game_running, started_message(run));
    core->notice_tx.send(window_word(run));
    if (!child->stdout_pipe()) return fail(sentence::no_stdout);
    if (!child->stderr_pipe()) return fail(sentence::no_stderr);

    launch::GameExitHooks hooks;
    hooks.game_gone = [core, run_id = run.job_id, instance = run.instance] {
        finish_play_session(*core, run_id);
        forget_game_process(*core, run_id);
        mark_running_game_entry(*core, run_id);
        // Only the exited game used them.
        remove_run_natives(*core, instance, run_id);
    };
    hooks.run_closed = [core, run_id = run.job_id,
                        restore = run.preferences.restore_on_exit](const launch::GameOutcome& outcome) {
        close_run(core, run_id, restore, outcome);
    };
    launch::watch_game(base::shared_runtime().workers().get_executor(), std::move(*child), run.log,
                       run.identity->access_token, pick_game_output_target(core, run.instance), std::move(hooks));
    return {};
}

// The checks, then for a launch the game's Java and command line, all on the document the job
// holds now.
TaskOutcome prepare_on_document(LaunchRun& run, bool side_by_side) {
    if (auto checked = check_java_and_files(run, side_by_side); !checked) return checked;
    if (!run.launch) return {};
    run.phase(phase::java, kJavaCheckStep);
    if (auto document = read_launch_document(run); !document) return document;
    VARUNO_CHECK(choose_java(run));
    return build_command_line(run);
}

// The road of one job, step by step; the first failure ends it. The manifest is looked at beside
// everything the job does on its own: the checks and the game's command line are made at once on
// the stored document, and made again on the listed one when the manifest lists another. What
// fetches or installs, and the game's start, wait for the answer; a host silent for a few seconds,
// or one that has not answered within a few seconds in all, is not waited for (the stored
// document serves, as with no answer). The card never goes back
// while it waits: a fault of the look ends the job on the metadata step.
TaskOutcome launch_game(LaunchRun& run) {
    // Installed versions start without the official host, and each version document is asked
    // for once in the job.
    run.control.offline_start_allowed = true;
    run.control.keeps_version_documents = true;
    downloads::show_quiet_hosts(run.core->downloads, run.job_id, run.control);
    VARUNO_CHECK(downloads::wait_if_paused(run.control));
    if (run.launch) VARUNO_CHECK(resolve_account(run));
    auto look = ManifestLook::start(run.core, minecraft::instance_version_id(run.instance), run.control_ptr);
    auto prepared = prepare_on_document(run, look != nullptr);
    if (look) {
        auto changed = look->finish();
        if (!changed) {
            if (!run.control.cancelled.load()) run.phase(phase::metadata, kMetadataStep);
            return std::unexpected(TaskError(std::move(changed.error())));
        }
        if (*changed) prepared = prepare_on_document(run, false);
    }
    if (!prepared || !run.launch) return prepared;
    // The last checkpoint: a cancel that comes later does not stop the launch.
    VARUNO_CHECK(downloads::wait_if_paused(run.control));
    send_low_memory_notice(run);
    VARUNO_CHECK(create_game_log(run));
    return start_game(run);
}

// logs/task-<instance>-<job>.json, written in place; its own failure is not reported.
void write_failure_record(const Core& core, const std::string& instance_id, const std::string& job_id,
                          const std::string& message) {
    auto path = logs_file(core, "task-" + instance_id + "-" + job_id + ".json");
    if (!path) return;
    const nlohmann::json document = {{"code", kLaunchTaskCode},   {"feature", "install_launch"},
                                     {"message", message},        {"recoverable", true},
                                     {"task_id", job_id},         {"time", record::format_time(core.clock->system_now())}};
    auto fd = platform::open_file(*path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
    if (fd) (void)platform::write_all(fd->get(), document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

void run_launch(const std::shared_ptr<Core>& core, const std::string& job_id, bool launch,
                const instances::Instance& instance, const downloads::JobControlPtr& control,
                Result<base::Permit> turn) {
    downloads::JobTicker ticker(base::shared_runtime().workers().get_executor(), core->downloads, job_id);
    LaunchRun run(core, job_id, instance, control, launch);
    auto outcome = turn ? downloads::run_task_body([&] { return launch_game(run); })
                        : TaskOutcome(std::unexpected(TaskError(turn.error())));
    if (turn) turn->release();
    ticker.stop();
    // The task's own file work is done before its end is published: whoever sees the job end
    // sees its failure record and no natives folder of a game that never started.
    if (!run.game_started) remove_run_natives(*core, instance, job_id);
    if (!outcome) write_failure_record(*core, instance.id, job_id, outcome.error().text());
    core->downloads->finish_job(job_id, outcome);
}

}  // namespace

void launch_task(std::shared_ptr<Core> core, std::string job_id, bool launch, instances::Instance instance) {
    auto control = core->downloads->find_control(job_id);
    if (!control) return;
    auto& runtime = base::shared_runtime();
    // Waiting for the turn holds no thread; the work blocks, so it runs on the blocking pool.
    auto on_turn = [core, job_id, launch, instance = std::move(instance), control](Result<base::Permit> turn) mutable {
        base::shared_runtime().spawn_blocking([core = std::move(core), job_id = std::move(job_id), launch,
                                               instance = std::move(instance), control = std::move(control),
                                               turn = std::move(turn)]() mutable {
            run_launch(core, job_id, launch, instance, control, std::move(turn));
        });
    };
    downloads::wait_for_download_turn(core->downloads, job_id, control, core->data_work_lock,
                                      runtime.workers().get_executor(), std::move(on_turn));
}

}  // namespace varuno::app
