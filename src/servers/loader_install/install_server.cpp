#include "servers/loader_install/install_server.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "base/json_member.hpp"
#include "base/text.hpp"
#include "diagnostics/mask_secrets.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "downloads/checkpoints.hpp"
#include "java/discovery.hpp"
#include "loaders/installer_runner.hpp"
#include "loaders/loader_versions.hpp"
#include "platform/capped_log.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"
#include "platform/zip.hpp"
#include "runtime_install/install_java.hpp"
#include "servers/loader_install/receipt.hpp"
#include "servers/loader_install/work_folder.hpp"
#include "servers/run/server_process.hpp"
#include "servers/server_rules.hpp"
#include "servers/software_builds.hpp"
#include "storage/preferences.hpp"

namespace varuno::servers::loader_install {

namespace {

struct Install {
    platform::HttpClient& client;
    const storage::StoragePaths& paths;
    const LoaderJob& job;
    const LocalServer& server;
    const std::string& pin;
    std::filesystem::path folder;
};

bool name_taken(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The official installer and its published SHA-1 and size.
Result<downloads::DownloadItem> official_installer(const Install& in) {
    const std::string& kind = in.server.software;
    const std::string base =
        kind == "forge"
            ? fmt::format("{}/net/minecraftforge/forge", loaders::kForgeMavenBase)
            : fmt::format("{}/releases/net/neoforged/neoforge", loaders::kNeoForgeMavenBase);
    const std::string url = fmt::format("{0}/{1}/{2}-{1}-installer.jar", base, in.pin, kind);
    const downloads::JobControl* control = &in.job.control;

    VARUNO_TRY(answer, read_service_text(in.client,
                                         {url + ".sha1", kInstallerRequestTimeout,
                                          kChecksumAnswerLimit, sentence::checksum_size},
                                         control));
    if (!base::is_valid_utf8(answer)) return fail(std::string(sentence::checksum_text));
    const std::string_view rest = base::trim_white_space(answer);
    const std::string sha1(rest.substr(0, rest.find_first_of(" \t\r\n\f\v")));
    if (sha1.size() != 40 ||
        !std::all_of(sha1.begin(), sha1.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return fail(std::string(sentence::checksum_format));

    platform::HttpRequest head{.method = platform::HttpMethod::head, .url = url};
    head.timeout = kInstallerRequestTimeout;
    VARUNO_TRY(response, in.client.send(head, {.poll = downloads::job_poll(control)}));
    if (response.status < 200 || response.status > 299)
        return fail(platform::http_status_failure(response.status));
    const auto length = response.header("Content-Length");
    if (!length) return fail(std::string(sentence::size_missing));
    VARUNO_TRY(size, parse_decimal_u64(*length));
    if (size < 1 || size > kInstallerJarLimit) return fail(std::string(sentence::size_range));

    VARUNO_TRY(path, platform::resolve_safe_path(
                         in.paths.data_root,
                         fmt::format("downloads/server-installers/{}-{}.jar", kind, in.pin)));
    return downloads::DownloadItem{.url = url,
                                   .path = std::move(path),
                                   .size = size,
                                   .checksum = {downloads::ChecksumKind::sha1, sha1}};
}

// The installer's own two documents must be for the server's game version.
Status check_installer_profile(const std::filesystem::path& jar, std::string_view game) {
    VARUNO_TRY(archive, platform::open_zip_file(jar));
    for (const auto& [name, key] : {std::pair{"install_profile.json", "minecraft"},
                                    std::pair{"version.json", "inheritsFrom"}}) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(archive.get(), name, 0, &st) != 0)
            return fail(platform::zip_failure(zip_get_error(archive.get())));
        if ((st.valid & ZIP_STAT_SIZE) && st.size > kInstallerEntryLimit)
            return fail(std::string(sentence::metadata_size));
        VARUNO_TRY(text, platform::read_zip_entry_prefix(archive.get(), st.index,
                                                         kInstallerEntryLimit + 1));
        if (text.size() > kInstallerEntryLimit) return fail(std::string(sentence::metadata_size));
        VARUNO_TRY(document, record::read<nlohmann::json>(text));
        const nlohmann::json& value = base::json_at(document, {key});
        if (!value.is_string() || value.get_ref<const std::string&>() != game)
            return fail(std::string(sentence::game_mismatch));
    }
    return {};
}

// The installer run in server mode in the working folder: every line masked, written to the
// capped installer log and shown in the server's console.
Status run_installer(const Install& in, const java::JavaRuntime& java,
                     const std::filesystem::path& jar, const WorkFolder& work) {
    VARUNO_TRY(log_fd, platform::open_file(work.path() / kInstallerLogName,
                                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    platform::CappedLog log(std::move(log_fd), kServerInstallerLogLimit);
    in.job.jobs.set_job_running(in.job.job_id, kInstallPhase, sentence::installing);

    loaders::InstallerChild child;
    child.spec.program = java.path;
    child.spec.args = {"-Xmx1536M",  "-Djava.awt.headless=true", "-jar",
                       jar.string(), "--installServer",          "."};
    child.spec.working_directory = work.path();
    child.time_limit = in.job.time_limit;
    child.sentences = {sentence::start_failed, sentence::out_missing, sentence::err_missing,
                       sentence::timed_out};
    child.on_line = [&](int, std::string_view bytes) {
        const std::string text = diagnostics::mask_secrets(base::decode_output_line(bytes));
        log.write(text);
        if (in.job.console)
            in.job.console(fmt::format("{}{}", kConsolePrefix, base::trim_line_end(text)));
    };
    VARUNO_TRY(status, loaders::run_installer_child(std::move(child)));
    if (!status.success())
        return fail(fmt::format(fmt::runtime(sentence::install_failed),
                                status.signalled ? fmt::format("없음 (신호 {})", status.signal)
                                                 : std::to_string(status.code)));
    return {};
}

// Every file under "libraries" of the working folder, in listing order, as relative paths.
Status collect_folder(const std::filesystem::path& base, const std::string& relative,
                      std::size_t depth, std::vector<std::string>& out) {
    if (depth > kCollectDepthLimit || out.size() > kCollectCountLimit)
        return fail(std::string(sentence::collect_limit));
    VARUNO_TRY(path, platform::resolve_safe_path(base, relative));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail_os();
    if (S_ISREG(st.st_mode)) {
        out.push_back(relative);
        return {};
    }
    if (!S_ISDIR(st.st_mode)) return fail(std::string(sentence::file_missing));
    std::vector<std::string> names;
    {
        VARUNO_TRY(listing, platform::open_listing_no_follow(path));
        while (const dirent* entry = ::readdir(listing.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (!base::is_valid_utf8(name)) return fail(std::string(sentence::file_name));
            names.emplace_back(name);
        }
    }
    for (const std::string& name : names)
        VARUNO_CHECK(collect_folder(base, fmt::format("{}/{}", relative, name), depth + 1, out));
    return {};
}

Result<std::vector<FileHash>> hash_files(const std::filesystem::path& base,
                                         const std::vector<std::string>& relatives) {
    std::vector<FileHash> files;
    for (const std::string& relative : relatives) {
        VARUNO_TRY(path, platform::resolve_safe_path(base, relative));
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return fail_os();
        const auto bytes = static_cast<std::uint64_t>(st.st_size);
        if (bytes < 1 || bytes > kInstalledFileLimit)
            return fail(std::string(sentence::result_size));
        VARUNO_TRY(digest, platform::hash_file_hex(platform::HashKind::sha256, path));
        files.push_back({relative, std::move(digest), bytes});
    }
    return files;
}

// From the installer's end to the record in the server folder.
Result<std::vector<std::string>> record_install(const Install& in, const WorkFolder& work) {
    const LocalServer& server = in.server;
    VARUNO_TRY(args_path, platform::resolve_safe_path(
                              work.path(), loader_args_file_path(server.software, in.pin)));
    VARUNO_TRY(text, platform::read_whole_file(args_path, kArgsFileLimit + 1, sentence::args_size));
    VARUNO_TRY(args, validate_server_args(text, server.software, server.version, in.pin));

    std::vector<std::string> entries = {"libraries"};
    std::vector<std::string> relatives;
    VARUNO_CHECK(collect_folder(work.path(), "libraries", 0, relatives));
    if (std::find(args.begin(), args.end(), "-jar") != args.end()) {
        entries.push_back(shim_jar_name(in.pin));
        relatives.push_back(shim_jar_name(in.pin));
    }
    VARUNO_TRY(files, hash_files(work.path(), relatives));
    const Receipt receipt{server.software, server.version, in.pin, std::move(args),
                          std::move(files)};
    VARUNO_CHECK(verify_server_loader(receipt, server, work.path()));
    VARUNO_CHECK(downloads::wait_if_paused(in.job.control));
    VARUNO_CHECK(commit_loader_install(in.folder, work.path(), entries, record::write(receipt)));
    return verify_server_loader(receipt, server, in.folder);
}

}  // namespace

// The one Java selection; where none fits, an automatic installation when the user allows it.
Result<java::JavaRuntime> select_server_java(const storage::StoragePaths& paths,
                                             const LoaderJob& job, std::uint32_t major,
                                             const std::filesystem::path& server_folder) {
    auto found = java::select_java_runtime(paths.data_root, "", major, job.probes,
                                           java::run_place_in(server_folder));
    if (found) return found;
    VARUNO_TRY(preferences, storage::load_preferences(paths));
    if (!preferences.auto_install_java) return fail(found.error());
    return runtime_install::install_java_runtime(paths.data_root, job.jobs, job.control, job.job_id,
                                                 major);
}

Result<LoaderLaunch> install_server_loader(platform::HttpClient& client,
                                           const storage::StoragePaths& paths, const LoaderJob& job,
                                           const LocalServer& server,
                                           const minecraft::VersionJson& document) {
    if (!server.software_version) return fail(std::string(sentence::pin_missing));
    const std::string& pin = *server.software_version;
    VARUNO_CHECK(check_modded_server_version(server.software, server.version, pin));
    VARUNO_TRY(folder, server_dir(paths, server.id));
    const Install in{client, paths, job, server, pin, folder};
    const std::uint32_t major = minecraft::read_java_major(document);

    // Installed once: every later start only proves the record still holds.
    VARUNO_TRY(existing, read_receipt(folder));
    if (existing) {
        VARUNO_TRY(args, verify_server_loader(*existing, server, folder));
        return LoaderLaunch{std::move(args), major};
    }
    if (name_taken(folder / "libraries")) return fail(std::string(sentence::libraries_blocked));

    VARUNO_TRY(offered,
               fetch_modded_server_builds(client, server.software, server.version, &job.control));
    if (std::none_of(offered.begin(), offered.end(),
                     [&](const LoaderBuild& build) { return build.id == pin; }))
        return fail(std::string(sentence::not_offered));
    VARUNO_TRY(installer, official_installer(in));
    downloads::reset_job_rate(job.control);
    job.jobs.set_job_status(job.job_id, downloads::status::running, sentence::verifying, 0,
                            installer.size);
    VARUNO_TRY(placed, downloads::download_file(client, installer, job.control));
    (void)placed;
    VARUNO_CHECK(check_installer_profile(installer.path, server.version));
    // The installer runs in a work folder inside the server's, where no pin file is made.
    VARUNO_TRY(java, select_server_java(paths, job, major, folder));
    VARUNO_CHECK(downloads::wait_if_paused(job.control));

    VARUNO_TRY(work, WorkFolder::create(folder));
    VARUNO_TRY(kept_log, platform::resolve_safe_path(
                             paths.data_root,
                             fmt::format("logs/server-loader-{}-{}.log", server.id, job.job_id)));
    work.keep_log_at(kept_log);
    VARUNO_CHECK(run_installer(in, java, installer.path, work));
    VARUNO_CHECK(downloads::wait_if_paused(job.control));
    VARUNO_TRY(args, record_install(in, work));
    return LoaderLaunch{std::move(args), major};
}

Status commit_loader_install(const std::filesystem::path& server_folder,
                             const std::filesystem::path& work_folder,
                             const std::vector<std::string>& entries, std::string_view record,
                             int (*link_file)(const char*, const char*)) {
    for (const std::string& entry : entries) {
        VARUNO_TRY(target, platform::resolve_safe_path(server_folder, entry));
        if (name_taken(target))
            return fail(fmt::format(fmt::runtime(sentence::entry_exists), entry));
    }
    const std::filesystem::path published = server_folder / kReceiptFile;
    if (name_taken(published)) return fail(std::string(sentence::record_exists));

    const std::filesystem::path pending = work_folder / "receipt.pending";
    {
        VARUNO_TRY(fd, platform::open_file(pending, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        VARUNO_CHECK(platform::write_all(fd.get(), record));
        if (::fsync(fd.get()) != 0) return fail_os();
        VARUNO_CHECK(fd.close());
    }

    std::vector<std::string> moved;
    auto moved_all = [&]() -> Status {
        for (const std::string& entry : entries) {
            VARUNO_CHECK(platform::rename_no_replace(work_folder / entry, server_folder / entry));
            moved.push_back(entry);
        }
        return platform::link_or_copy_no_replace(pending, published, link_file);
    }();
    if (!moved_all) {
        for (auto entry = moved.rbegin(); entry != moved.rend(); ++entry)
            (void)platform::rename_no_replace(server_folder / *entry, work_folder / *entry);
        return fail(fmt::format(fmt::runtime(sentence::commit_failed), moved_all.error().message));
    }
    ::unlink(pending.c_str());
    return {};
}

}  // namespace varuno::servers::loader_install
