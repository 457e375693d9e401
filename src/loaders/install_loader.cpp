/*
 * Brings an instance's mod loader into the data folder: a stored profile is reused while it is
 * still valid, otherwise the loader's road makes a fresh one. install_loader takes the
 * installation permit and hands over to install_locked, which picks the road from the table,
 * checks the fresh profile, stores it and then installs the libraries it lists. A profile is
 * stored only after its checks passed, so a failure before that leaves the earlier one in place.
 * Library downloads run in both cases, so a reused profile also gets its files placed.
 */
#include "loaders/install_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <fmt/format.h>

#include "base/json_member.hpp"
#include "downloads/download_file.hpp"
#include "downloads/hosts.hpp"
#include "downloads/checkpoints.hpp"
#include "downloads/no_space.hpp"
#include "loaders/forge_road.hpp"
#include "loaders/optifine_road.hpp"
#include "loaders/loader_libraries.hpp"
#include "loaders/loader_names.hpp"
#include "loaders/loader_versions.hpp"
#include "minecraft/launch_arguments.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::loaders {

using base::json_at;

namespace {

// The stored profile, or null when nothing lies at its path.
Result<nlohmann::json> read_stored_profile(const std::filesystem::path& path) {
    VARUNO_TRY(text, read_stored_profile_text(path));
    if (!text) return nlohmann::json(nullptr);
    return record::read<nlohmann::json>(*text);
}

// Whether every library has a size and every file that no host can give again still verifies.
Result<bool> stored_profile_valid(const std::filesystem::path& root, const nlohmann::json& profile) {
    const nlohmann::json& libraries = json_at(profile, {"libraries"});
    // A missing library list is an error and ends the installation, whereas a false result only
    // makes the caller fetch a fresh profile.
    if (!libraries.is_array()) return fail(std::string(message::stored_profile_malformed));
    bool valid = true;
    for (const nlohmann::json& library : libraries) {
        const nlohmann::json& artifact = json_at(library, {"downloads", "artifact"});
        const nlohmann::json& size = json_at(artifact, {"size"});
        // The loop goes on after a bad size, so a malformed path in a later entry is still
        // reported as an error.
        if (!minecraft::is_unsigned_whole(size) || size.get<std::uint64_t>() == 0) valid = false;
        const bool generated = json_at(artifact, {"url"}) == "";
        const bool local = json_at(artifact, {kLocalArtifactMember.data()}) == true;
        // A library with a real URL that is not marked as local is not verified here; the download
        // step deals with it.
        if (!generated && !local) continue;
        const nlohmann::json& path = json_at(artifact, {"path"});
        if (!path.is_string()) return fail(std::string(message::no_generated_path));
        VARUNO_TRY(item, minecraft::read_download_entry(root, "libraries/" + path.get<std::string>(), artifact));
        VARUNO_TRY(matches, downloads::verify_download(item, item.path));
        if (!matches) valid = false;
    }
    return valid;
}

// Written beside the stored profile, then renamed over it: the old one stays whole until then.
Status store_profile(const std::filesystem::path& target, const nlohmann::json& profile,
                     std::string_view job_id) {
    const std::filesystem::path folder = target.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail_os(ec.value());
    // The temporary file lies in the same folder as the target, since rename replaces a file
    // atomically only within one file system. The job id in its name keeps two jobs from writing
    // to the same one.
    VARUNO_TRY(temp, platform::resolve_safe_path(folder, fmt::format("{}.tmp", job_id)));
    // O_TRUNC clears what an earlier attempt of the same job left, and O_NOFOLLOW refuses a
    // symbolic link at that name.
    VARUNO_TRY(fd, platform::open_file(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666));
    VARUNO_CHECK(platform::write_all(fd.get(), profile.dump()));
    // The contents must be on disk before the rename; otherwise a power loss could leave the new
    // name on an empty or partial file. Syncing the folder afterwards makes the rename itself
    // lasting.
    if (::fsync(fd.get()) != 0) return fail_os(errno);
    VARUNO_CHECK(fd.close());
    if (std::rename(temp.c_str(), target.c_str()) != 0) return fail_os(errno);
    return platform::fsync_dir(folder);
}

// Places the profile's libraries one after another and stops at the first that fails. The sizes
// are added up beforehand, so the status can show finished bytes against a fixed total: files of
// 10 and 30 bytes report 0, 10 and 40 of 40.
downloads::TaskOutcome install_libraries(const LoaderInstallation& installation, const nlohmann::json& profile,
                                         std::string_view job_id, downloads::JobControl& control) {
    VARUNO_TRY(libraries, minecraft::resolve_libraries(installation.data_root, profile));
    std::uint64_t total = 0;
    for (const downloads::DownloadItem& item : libraries.downloads) total += item.size;
    downloads::reset_job_rate(control);
    installation.jobs.set_job_running(job_id, downloads::phase::downloads, message::libraries_step);
    installation.jobs.set_job_status(job_id, downloads::status::running, message::libraries_ready, 0, total);
    std::uint64_t completed = 0;
    const std::span<const downloads::DownloadItem> items = libraries.downloads;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const downloads::DownloadItem& item = items[i];
        // A pause is also honoured between files, not just during a download.
        VARUNO_CHECK(downloads::wait_if_paused(control));
        auto placed = downloads::download_file(installation.client, item, control);
        // This case comes before the general one below, which would wrap the error in a message
        // about a single file. The span from `i` on includes the file that failed, because it
        // still needs its room.
        if (!placed && downloads::is_no_space(placed.error())) {
            // A full disk is the job's own sentence, with the room the rest takes.
            downloads::count_room_short(control, placed.error(), items.subspan(i));
            return std::unexpected(std::move(placed).error());
        }
        // Other errors are wrapped: the message names the library's path, and the original text is
        // kept as the cause.
        if (!placed)
            return std::unexpected(downloads::TaskError(
                Failure(fmt::format("{}{}", message::library_install_failed, item.path.string())),
                {placed.error().message}));
        completed += item.size;
        installation.jobs.set_job_status(job_id, downloads::status::running, message::libraries_progress,
                                         completed, total);
    }
    return {};
}

Result<minecraft::VersionJson> fresh_fabric_profile(const RoadRequest& request) {
    LoaderInstallation const& installation = request.installation;
    installation.jobs.set_job_running(request.job_id, downloads::phase::metadata, message::fabric_step);
    const std::string& game_version = request.instance.version;
    VARUNO_TRY(game_segment, version_path_segment(game_version));
    VARUNO_TRY(loader_segment, version_path_segment(request.loader_version));
    // The version pair has to be in the published list before its profile is requested.
    VARUNO_CHECK(check_version_listed(installation.client, kind::fabric, game_version,
                                      request.loader_version, &request.control));
    VARUNO_TRY(response, installation.client.fetch(
                             {.url = fmt::format("{}/v2/versions/loader/{}/{}/profile/json",
                                                 kFabricMetaBase, game_segment, loader_segment)},
                             kFabricProfileLimit, message::fabric_profile_too_large,
                             downloads::job_poll(&request.control),
                             downloads::job_quiet(&request.control)));
    // The status is checked before parsing, so an error page is reported as an HTTP failure and
    // not as malformed JSON.
    VARUNO_CHECK(platform::check_http_status(response));
    return record::read<nlohmann::json>(response.body);
}

// Must run with the installation permit held, because it reads and replaces the stored profile and
// writes shared library files.
downloads::TaskOutcome install_locked(const LoaderInstallation& installation, const LoaderRoads& roads,
                                      const instances::Instance& instance, std::string_view job_id,
                                      downloads::JobControl& control) {
    VARUNO_CHECK(downloads::wait_if_paused(control));
    VARUNO_TRY(profile_path, loader_profile_path(installation.data_root, instance));
    VARUNO_TRY(profile, read_stored_profile(profile_path));
    bool valid = false;
    if (!profile.is_null()) {
        VARUNO_TRY(checked, stored_profile_valid(installation.data_root, profile));
        valid = checked;
    }
    // Reached when no profile is stored or when the stored one failed its check. The steps below
    // are ordered so that storing comes last: a wrong game version, refused arguments or a failed
    // download each return before the old profile is touched.
    if (!valid) {
        const std::string loader = instance_loader(instance);
        const std::string loader_version = instance_loader_version(instance).value_or("");
        VARUNO_CHECK(check_version_text(loader_version));
        auto road = roads.find(loader);
        if (road == roads.end()) return fail(std::string(message::unsupported_loader));
        VARUNO_TRY(fresh, road->second.fresh_profile({installation, instance, loader_version, job_id, control}));
        if (road->second.runs_installer) VARUNO_CHECK(downloads::wait_if_paused(control));
        // Tested for every road alike, so a road may return its document without comparing the
        // game version itself.
        if (json_at(fresh, {"inheritsFrom"}) != instance.version)
            return fail(std::string(message::profile_game_version));
        // A loader's file passes the rule every file's launch arguments pass.
        VARUNO_TRY(arguments, minecraft::own_launch_arguments(fresh));
        VARUNO_CHECK(minecraft::check_launch_arguments(arguments));
        VARUNO_CHECK(download_loader_libraries(fresh, installation.data_root, installation.client,
                                               &control));
        VARUNO_CHECK(store_profile(profile_path, fresh, job_id));
        profile = std::move(fresh);
    }
    return install_libraries(installation, profile, job_id, control);
}

}  // namespace

Result<std::optional<std::string>> read_stored_profile_text(const std::filesystem::path& path) {
    auto opened = platform::open_no_follow(path);
    if (!opened) {
        // Only a missing file counts as "nothing stored"; a permission error or a refused link is
        // reported as a failure.
        if (opened.error() == ENOENT) return std::optional<std::string>();
        return fail_os(opened.error());
    }
    // The type comes from the status delivered with the opened descriptor, not from a second look
    // at the path, so it describes the file that is read next.
    if (!S_ISREG(opened->status.st_mode))
        return fail(std::string(message::stored_profile_not_file));
    VARUNO_TRY(text, platform::read_fd_whole(opened->fd.get(), kStoredProfileLimit,
                                             message::stored_profile_too_large));
    return std::optional<std::string>(std::move(text));
}

// For callers that need a loader already in place. A missing file and an unreadable one give the
// same "not installed" message, with the system's text as the cause; a file that is there but does
// not parse returns the reader's own error.
std::expected<nlohmann::json, downloads::TaskError> read_installed_profile(
    const std::filesystem::path& path) {
    auto text = read_stored_profile_text(path);
    if (!text || !*text)
        return std::unexpected(
            downloads::TaskError(Failure(std::string(message::loader_not_installed)),
                                 {text ? os_error_text(ENOENT) : text.error().message}));
    VARUNO_TRY(profile, record::read<nlohmann::json>(**text));
    return profile;
}

LoaderRoad fabric_road() {
    return {fresh_fabric_profile, false};
}

const LoaderRoads& loader_roads() {
    // Built on the first call and shared from then on. Forge and NeoForge use the same road, which
    // tells them apart by the instance's loader name.
    static const LoaderRoads roads = {{std::string(kind::fabric), fabric_road()},
                                      {std::string(kind::forge), forge_road()},
                                      {std::string(kind::neoforge), forge_road()},
                                      {std::string(kind::optifine), optifine_road()}};
    return roads;
}

downloads::TaskOutcome install_loader(const LoaderInstallation& installation, const LoaderRoads& roads,
                                      const instances::Instance& instance, std::string_view job_id,
                                      downloads::JobControl& control) {
    // Vanilla and imported versions succeed at once, without waiting for the permit.
    if (instance_loader(instance) == kind::vanilla ||
        instance.imported_version)
        return {};
    // The permit stays in scope until install_locked has returned, so installations sharing this
    // lock do not overlap. The wait takes the job control, as the other waits of the job do.
    VARUNO_TRY(permit, downloads::wait_for_permit(installation.install_lock, control));
    return install_locked(installation, roads, instance, job_id, control);
}

}  // namespace varuno::loaders
