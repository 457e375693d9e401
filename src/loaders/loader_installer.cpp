#include "loaders/loader_installer.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fmt/format.h>

#include "downloads/job.hpp"
#include "instances/environments.hpp"
#include "java/discovery.hpp"
#include "loaders/loader_names.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::loaders {

namespace {

// Installers look for this file in their target; one already there is the user's and stays.
Status write_launcher_profiles_stub(const std::filesystem::path& data_root) {
    const std::filesystem::path stub = data_root / "launcher_profiles.json";
    struct stat st {};
    if (::lstat(stub.c_str(), &st) == 0) return {};
    if (errno != ENOENT) return fail_os(errno);
    return platform::write_whole_file(stub, kLauncherProfilesStub);
}

}  // namespace

Result<std::filesystem::path> run_loader_installer(
    const RoadRequest& request, const std::function<Result<std::vector<std::string>>()>& arguments) {
    const LoaderInstallation& installation = request.installation;
    const instances::Instance& instance = request.instance;
    if (!installation.paths) return fail(std::string(message::no_version_folders));
    VARUNO_TRY(document, minecraft::fetch_version_json(installation.client, *installation.paths,
                                                       installation.custom_versions,
                                                       instance.version, &request.control));
    // The Java is chosen in the instance's game folder, as the game's is (a version manager's
    // shim picks by the folder it starts in); the installer runs in the data root, its target,
    // where it also leaves its own log, with that choice's own binary.
    VARUNO_TRY(game_dir, instances::resolve_game_directory(*installation.paths, instance));
    const java::RunPlace data_place = java::run_place_in(installation.data_root);
    VARUNO_TRY(java, java::select_java_binary(installation.data_root, instance.java_path,
                                              minecraft::read_java_major(document),
                                              installation.java_probes,
                                              java::run_place_in(game_dir), data_place));
    VARUNO_CHECK(write_launcher_profiles_stub(installation.data_root));
    VARUNO_TRY(args, arguments());

    VARUNO_TRY(log_path, platform::resolve_safe_path(installation.data_root,
                                                     fmt::format("logs/loader-{}-{}.log", instance.id, request.job_id)));
    VARUNO_CHECK(platform::create_folders(log_path.parent_path()));
    installation.jobs.set_job_running(request.job_id, downloads::phase::loader_install, message::installer_running);

    InstallerRun run;
    run.spec.program = java.path;
    run.spec.args = std::move(args);
    run.spec.working_directory = data_place.folder;
    run.log_path = log_path;
    run.time_limit = installation.installer_time_limit;
    downloads::JobManager& jobs = installation.jobs;
    const std::string job_id(request.job_id);
    run.on_line = [&jobs, job_id](std::string_view line) {
        jobs.set_job_status(job_id, downloads::status::running, line, 0, 0);
    };
    VARUNO_TRY(status, run_installer_process(std::move(run)));
    if (!status.success()) return fail(installer_exit_sentence(instance_loader(instance), status));
    return log_path;
}

}  // namespace varuno::loaders
