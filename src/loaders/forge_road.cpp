/*
 * Fetches the official installer JAR and turns it into the profile that install_loader.cpp stores.
 * The version is first looked up in the loader's list, then the JAR's checksum and size are asked
 * from the host, and the JAR is downloaded against both. An old Forge installer is finished by
 * reading alone; a modern one is also run headless on the data root. The job record shows each
 * stage, and the job control lets the requests, the download and the step after it respond to a
 * pause.
 */
#include "loaders/forge_road.hpp"

#include <fmt/format.h>

#include "base/json_member.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "downloads/checkpoints.hpp"
#include "loaders/forge_installer.hpp"
#include "loaders/loader_installer.hpp"
#include "loaders/loader_libraries.hpp"
#include "loaders/loader_names.hpp"
#include "loaders/loader_versions.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::loaders {

using base::json_at;

namespace {

// The installer's download entry: the published SHA-1 and the size the host states, asked for on
// every installation, also when the JAR is already here.
Result<downloads::DownloadItem> installer_entry(const RoadRequest& request, std::string_view loader) {
    platform::HttpClient& client = request.installation.client;
    VARUNO_TRY(url, installer_url(loader, request.loader_version));
    VARUNO_TRY(sha1, published_sha1(client, url, &request.control));
    // A HEAD request learns the size without fetching the JAR. The size is needed beforehand for
    // the download entry and for the progress total.
    VARUNO_TRY(head, client.send({.method = platform::HttpMethod::head, .url = url},
                                 {.poll = downloads::job_poll(&request.control),
                                  .quiet = downloads::job_quiet(&request.control)}));
    VARUNO_CHECK(platform::check_http_status(head));
    const auto size = parse_content_length(head.headers);
    if (!size) return fail(std::string(message::installer_size_unknown));
    // Exactly 64 MiB is still accepted, the same cap read_forge_installer sets when it loads the
    // file. The published checksum must also have the form of a SHA-1 digest before it is used for
    // comparison.
    if (*size > kInstallerJarLimit || !platform::is_digest_hex(platform::HashKind::sha1, sha1))
        return fail(std::string(message::installer_checksum_or_size));
    VARUNO_TRY(path, platform::resolve_safe_path(request.installation.data_root,
                                                 fmt::format("downloads/{}-{}-installer.jar", loader,
                                                             request.loader_version)));
    return downloads::DownloadItem{url, path, *size, {downloads::ChecksumKind::sha1, sha1}};
}

Result<minecraft::VersionJson> fresh_forge_profile(const RoadRequest& request) {
    const LoaderInstallation& installation = request.installation;
    const std::string loader = instance_loader(request.instance);
    const std::string& game_version = request.instance.version;
    VARUNO_CHECK(check_version_listed(installation.client, loader, game_version,
                                      request.loader_version, &request.control));
    VARUNO_TRY(entry, installer_entry(request, loader));

    // The rate is reset before the new stage, so that the speed shown does not carry over from
    // earlier work of the job.
    downloads::reset_job_rate(request.control);
    installation.jobs.set_job_running(request.job_id, downloads::phase::downloads, message::installer_download);
    installation.jobs.set_job_status(request.job_id, downloads::status::running, message::installer_download, 0,
                                     entry.size);
    VARUNO_TRY(placed, downloads::download_file(installation.client, entry, request.control));
    (void)placed;
    VARUNO_CHECK(downloads::wait_if_paused(request.control));

    VARUNO_TRY(installer, read_forge_installer(installation.data_root, entry.path, loader, game_version,
                                               request.loader_version));
    // By now the universal JAR is already under libraries/, so the old kind returns before the
    // step that starts Java.
    if (installer.legacy) {
        installation.jobs.set_job_running(request.job_id, downloads::phase::loader_install, message::legacy_step);
        return std::move(installer.document);
    }
    const std::string root = installation.data_root.string();
    const std::string jar = entry.path.string();
    // The arguments are built by a callback that captures `jar` and `root`, which live until the
    // call is over. The installer gets the data root as its client folder.
    VARUNO_TRY(log, run_loader_installer(request, [&]() -> Result<std::vector<std::string>> {
                   return std::vector<std::string>{std::string(kInstallerHeap), std::string(kInstallerHeadless), "-jar",
                                                   jar, "--installClient", root};
               }));
    (void)log;
    if (json_at(installer.document, {"inheritsFrom"}) != game_version)
        return fail(std::string(message::installer_document_game_version));
    // The profile is the document read from the JAR before the run, not a file the installer
    // leaves in the data root.
    return std::move(installer.document);
}

}  // namespace

// The version goes through version_path_segment before it enters the URL, where it stands twice.
// For Forge a segment of 1.20.1-47.2.0 ends in
// "forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar"; NeoForge has an extra "releases" level.
Result<std::string> installer_url(std::string_view loader, std::string_view loader_version) {
    VARUNO_TRY(segment, version_path_segment(loader_version));
    if (loader == kind::forge)
        return fmt::format("{0}/net/minecraftforge/forge/{1}/forge-{1}-installer.jar", kForgeMavenBase, segment);
    return fmt::format("{0}/releases/net/neoforged/neoforge/{1}/neoforge-{1}-installer.jar", kNeoForgeMavenBase,
                       segment);
}

LoaderRoad forge_road() {
    // The flag says that this road runs an installer, which makes install_locked look for a pause
    // once more after the road returns.
    return {fresh_forge_profile, true};
}

}  // namespace varuno::loaders
