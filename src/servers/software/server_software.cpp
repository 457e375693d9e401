#include "servers/software/server_software.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/json_member.hpp"
#include "downloads/offline_start.hpp"
#include "downloads/checkpoints.hpp"
#include "launch/command_line.hpp"
#include "loaders/fabric_checks.hpp"
#include "loaders/loader_libraries.hpp"
#include "loaders/loader_versions.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "servers/custom_jar/register_jar.hpp"
#include "servers/server_rules.hpp"
#include "servers/software_builds.hpp"
#include "servers/software_choice.hpp"
#include "storage/file_walk.hpp"

namespace varuno::servers {

namespace {

using base::json_at;

struct Prepare {
    const SoftwareSetting& setting;
    const LocalServer& server;
    const minecraft::VersionJson& document;

    const std::filesystem::path& data_root() const { return setting.paths.data_root; }
    std::string in_server_folder(std::string_view name) const {
        return fmt::format("{}/{}/{}", kServersFolder, server.id, name);
    }
};

// One JAR in the server folder, named by its file name alone: the process runs in that folder.
Result<ServerLaunchPlan> single_jar(downloads::DownloadItem target, std::string_view last_argument,
                                    std::uint32_t java_major) {
    const std::string name = storage::path_text(target.path.filename());
    if (name.empty()) return fail(std::string(sentence::server_file_name));
    ServerLaunchPlan plan;
    plan.files.push_back(std::move(target));
    plan.arguments = {"-jar", name, std::string(last_argument)};
    plan.java_major = java_major;
    return plan;
}

// The build as the kind's service confirms it now; for an installed server whose service gives
// no answer at all, as it confirmed it at the install. A choice that cannot be kept costs only
// a later start without the service, so its failure does not stop this one.
template <class Ask>
Result<SoftwareChoice> confirmed_choice(const Prepare& p, Ask&& ask) {
    VARUNO_TRY(folder, server_dir(p.setting.paths, p.server.id));
    return downloads::asked_or_stored(
        p.setting.control,
        [&]() -> Result<SoftwareChoice> {
            VARUNO_TRY(choice, ask());
            choice.software = p.server.software;
            choice.version = p.server.version;
            choice.build = p.server.software_version.value_or("");
            (void)store_software_choice(folder, choice);
            return choice;
        },
        [&] { return load_software_choice(folder, p.server); });
}

// The confirmed JAR of a single-JAR kind, under the one name its build has.
Result<downloads::DownloadItem> confirmed_jar(const Prepare& p, const SoftwareChoice& choice,
                                              std::string_view file_name,
                                              downloads::ChecksumKind checksum) {
    if (!choice.jar || choice.jar->file_name != file_name)
        return fail(std::string(sentence::stored_software));
    VARUNO_TRY(path, platform::resolve_safe_path(p.data_root(), p.in_server_folder(file_name)));
    return downloads::DownloadItem{.url = choice.jar->url,
                                   .path = std::move(path),
                                   .size = choice.jar->bytes,
                                   .checksum = {checksum, choice.jar->digest}};
}

Result<ServerLaunchPlan> vanilla(const Prepare& p) {
    VARUNO_TRY(target,
               minecraft::read_download_entry(p.data_root(), p.in_server_folder("server.jar"),
                                              json_at(p.document, {"downloads", "server"})));
    return single_jar(std::move(target), "nogui", minecraft::read_java_major(p.document));
}

Result<ServerLaunchPlan> paper(const Prepare& p) {
    if (!p.server.software_version) return fail(std::string(sentence::paper_build));
    VARUNO_TRY(build, parse_decimal_u32(*p.server.software_version));
    const std::string& version = p.server.version;
    VARUNO_CHECK(check_game_version_text(version));
    VARUNO_TRY(java, java_for_game_version(version));
    VARUNO_TRY(
        choice, confirmed_choice(p, [&]() -> Result<SoftwareChoice> {
            VARUNO_TRY(builds, fetch_paper_builds(p.setting.client, version, p.setting.control));
            auto found = std::find_if(builds.begin(), builds.end(),
                                      [build](const PaperBuild& b) { return b.id == build; });
            if (found == builds.end()) return fail(std::string(sentence::paper_build_gone));
            SoftwareChoice confirmed;
            confirmed.jar = {found->file_name, found->url, found->bytes, found->sha256};
            return confirmed;
        }));
    VARUNO_TRY(target, confirmed_jar(p, choice, fmt::format("paper-{}-{}.jar", version, build),
                                     downloads::ChecksumKind::sha256));
    return single_jar(std::move(target), "--nogui", java);
}

Result<std::uint64_t> announced_purpur_size(const Prepare& p, const std::string& url) {
    platform::HttpRequest request{.method = platform::HttpMethod::head, .url = url};
    request.timeout = kPurpurListTimeout;
    VARUNO_TRY(response,
               p.setting.client.send(request, {.poll = downloads::job_poll(p.setting.control),
                                               .quiet = downloads::job_quiet(p.setting.control)}));
    if (response.status < 200 || response.status > 299)
        return fail(platform::http_status_failure(response.status));
    const auto length = response.header("Content-Length");
    if (!length) return fail(std::string(sentence::purpur_size_missing));
    VARUNO_TRY(size, parse_decimal_u64(*length));
    if (size < 1 || size > kPurpurFileLimit) return fail(std::string(sentence::purpur_size));
    return size;
}

Result<ServerLaunchPlan> purpur(const Prepare& p) {
    const std::string& version = p.server.version;
    VARUNO_CHECK(check_server_game_version(version));
    if (!p.server.software_version) return fail(std::string(sentence::purpur_build));
    const std::string& text = *p.server.software_version;
    VARUNO_TRY(build, parse_decimal_u32(text));
    if (build == 0 || std::to_string(build) != text)
        return fail(std::string(sentence::purpur_build_number));
    const std::string file_name = fmt::format("purpur-{}-{}.jar", version, build);
    VARUNO_TRY(choice, confirmed_choice(p, [&]() -> Result<SoftwareChoice> {
                   const std::string base =
                       fmt::format("{}/v2/purpur/{}/{}", kPurpurServiceBase, version, build);
                   VARUNO_TRY(document,
                              read_service_json(p.setting.client,
                                                {base, kPurpurListTimeout, kPurpurListLimit,
                                                 sentence::purpur_too_large},
                                                p.setting.control));
                   VARUNO_TRY(md5, check_purpur_build(document, version, build));
                   const std::string url = base + "/download";
                   VARUNO_TRY(size, announced_purpur_size(p, url));
                   SoftwareChoice confirmed;
                   confirmed.jar = {file_name, url, size, std::move(md5)};
                   return confirmed;
               }));
    VARUNO_TRY(java, java_for_game_version(version));
    VARUNO_TRY(target, confirmed_jar(p, choice, file_name, downloads::ChecksumKind::md5));
    return single_jar(std::move(target), "--nogui", java);
}

Result<nlohmann::json> fabric_metadata(const Prepare& p, std::string_view suffix) {
    return read_service_json(
        p.setting.client,
        {fmt::format("{}/v2/versions/loader/{}", loaders::kFabricMetaBase, suffix),
         kFabricListTimeout, kFabricServerListLimit, sentence::fabric_too_large},
        p.setting.control);
}

// The profile as the service gave it, each library's SHA-1 and size beside its name as the
// completion found them: it passes the profile's checks again and completes without asking.
nlohmann::json with_library_sums(nlohmann::json profile, const nlohmann::json& completed) {
    nlohmann::json& libraries = profile["libraries"];
    const nlohmann::json& done = json_at(completed, {"libraries"});
    for (std::size_t i = 0; i < libraries.size() && i < done.size(); ++i) {
        const nlohmann::json& artifact = json_at(done[i], {"downloads", "artifact"});
        libraries[i]["sha1"] = json_at(artifact, {"sha1"});
        libraries[i]["size"] = json_at(artifact, {"size"});
    }
    return profile;
}

Result<ServerLaunchPlan> fabric(const Prepare& p) {
    if (!p.server.software_version) return fail(std::string(sentence::fabric_loader));
    const std::string& loader = *p.server.software_version;
    const std::string& version = p.server.version;
    VARUNO_CHECK(loaders::check_fabric_loader_version(version, loader));
    VARUNO_TRY(
        choice, confirmed_choice(p, [&]() -> Result<SoftwareChoice> {
            VARUNO_TRY(entry, fabric_metadata(p, fmt::format("{}/{}", version, loader)));
            VARUNO_TRY(loader_java, loaders::read_fabric_loader_entry(entry, version, loader));
            VARUNO_TRY(answer,
                       fabric_metadata(p, fmt::format("{}/{}/server/json", version, loader)));
            VARUNO_CHECK(loaders::check_fabric_server_profile(answer, version, loader));
            nlohmann::json completed = answer;
            VARUNO_CHECK(loaders::download_loader_libraries(completed, p.data_root(),
                                                            p.setting.client, p.setting.control));
            SoftwareChoice confirmed;
            confirmed.loader_java = loader_java;
            confirmed.server_profile = with_library_sums(std::move(answer), completed);
            return confirmed;
        }));
    if (!choice.loader_java || !choice.server_profile)
        return fail(std::string(sentence::stored_software));
    ServerLaunchPlan plan;
    plan.java_major = std::max(minecraft::read_java_major(p.document), *choice.loader_java);

    // A stored profile passes the same checks as the service's answer.
    nlohmann::json& profile = *choice.server_profile;
    VARUNO_CHECK(loaders::check_fabric_server_profile(profile, version, loader));
    VARUNO_CHECK(loaders::download_loader_libraries(profile, p.data_root(), p.setting.client,
                                                    p.setting.control));
    VARUNO_TRY(libraries, minecraft::resolve_libraries(p.data_root(), profile));
    for (const downloads::DownloadItem& library : libraries.downloads)
        if (library.size < 1 || library.size > kFabricLibraryLimit)
            return fail(std::string(sentence::fabric_library_size));

    VARUNO_TRY(game_jar,
               minecraft::read_download_entry(
                   p.data_root(), p.in_server_folder(fmt::format("fabric-vanilla-{}.jar", version)),
                   json_at(p.document, {"downloads", "server"})));
    std::vector<std::filesystem::path> entries = std::move(libraries.classpath);
    entries.push_back(game_jar.path);
    auto class_path = launch::join_class_path(entries);
    if (!class_path) return fail(std::string(sentence::class_path_separator));

    plan.arguments = {"-Dfabric.gameJarPath=" + storage::path_text(game_jar.path), "-cp",
                      std::move(*class_path), std::string(loaders::kFabricServerMainClass),
                      "nogui"};
    plan.files = std::move(libraries.downloads);
    plan.files.push_back(std::move(game_jar));
    return plan;
}

// The stored JAR copied into the server folder through a pending name that never outlives this.
Status copy_stored_jar(const Prepare& p, const custom_jar::Entry& entry,
                       const downloads::DownloadItem& target) {
    VARUNO_TRY(source, custom_jar::stored_jar_path(p.setting.paths, entry.sha256));
    const std::filesystem::path pending =
        target.path.parent_path() / (platform::new_uuid_v4() + ".jar-pending");
    auto copied = [&]() -> Status {
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0) return fail_os();
        if (static_cast<std::uint64_t>(st.st_size) != entry.bytes)
            return fail(std::string(sentence::stored_jar_size));
        VARUNO_CHECK(platform::copy_file_exclusive(source, pending));
        VARUNO_TRY(same, downloads::verify_download(target, pending));
        if (!same) return fail(std::string(sentence::stored_jar_changed));
        return platform::rename_no_replace(pending, target.path);
    }();
    ::unlink(pending.c_str());
    return copied;
}

Result<ServerLaunchPlan> custom(const Prepare& p) {
    if (!p.server.software_version) return fail(std::string(sentence::jar_registration));
    VARUNO_TRY(entry,
               custom_jar::load_server_jar_entry(p.setting.paths, *p.server.software_version));
    VARUNO_TRY(folder, server_dir(p.setting.paths, p.server.id));
    VARUNO_TRY(path,
               platform::resolve_safe_path(folder, fmt::format("custom-{}.jar", entry.sha256)));
    downloads::DownloadItem target{.url = {},
                                   .path = std::move(path),
                                   .size = entry.bytes,
                                   .checksum = {downloads::ChecksumKind::sha256, entry.sha256}};
    struct stat st {};
    if (::lstat(target.path.c_str(), &st) == 0) {
        VARUNO_TRY(same, downloads::verify_download(target, target.path));
        if (!same) return fail(std::string(sentence::copied_jar_changed));
    } else {
        VARUNO_CHECK(copy_stored_jar(p, entry, target));
    }
    return single_jar(std::move(target), "nogui",
                      std::max(minecraft::read_java_major(p.document), entry.required_java));
}

// Everything is in place once the installer ran: the plan carries no files.
Result<ServerLaunchPlan> modded(const Prepare& p) {
    if (!p.setting.loader_job) return fail(std::string(sentence::stored_software));
    VARUNO_TRY(launch,
               loader_install::install_server_loader(p.setting.client, p.setting.paths,
                                                     *p.setting.loader_job, p.server, p.document));
    ServerLaunchPlan plan;
    plan.arguments = std::move(launch.arguments);
    plan.java_major = launch.java_major;
    return plan;
}

}  // namespace

Result<ServerLaunchPlan> prepare_server_software(const SoftwareSetting& setting,
                                                 const LocalServer& server,
                                                 const minecraft::VersionJson& document) {
    const Prepare p{setting, server, document};
    const std::string& kind = server.software;
    if (kind == "custom") return custom(p);
    if (kind == "forge" || kind == "neoforge") return modded(p);
    if (kind == "fabric") return fabric(p);
    if (kind == "paper") return paper(p);
    if (kind == "purpur") return purpur(p);
    if (kind == "vanilla" && !server.software_version) return vanilla(p);
    return fail(std::string(sentence::stored_software));
}

}  // namespace varuno::servers
