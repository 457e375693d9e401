#include "loaders/optifine_road.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/ascii.hpp"
#include "base/json_member.hpp"
#include "base/text.hpp"
#include "downloads/checkpoints.hpp"
#include "loaders/loader_installer.hpp"
#include "loaders/loader_libraries.hpp"
#include "loaders/optifine_import.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::loaders {

using base::json_at;

namespace {

bool lists_library(const nlohmann::json& document, const std::string& name) {
    const nlohmann::json& libraries = json_at(document, {"libraries"});
    if (!libraries.is_array()) return false;
    return std::ranges::any_of(libraries, [&](const nlohmann::json& l) { return json_at(l, {"name"}) == name; });
}

Result<minecraft::VersionJson> fresh_optifine_profile(const RoadRequest& request) {
    const std::filesystem::path& root = request.installation.data_root;
    if (!platform::is_digest_hex(platform::HashKind::sha256, request.loader_version))
        return fail(std::string(message::optifine_import_first));
    VARUNO_TRY(jar,
               platform::resolve_safe_path(
                   root, fmt::format("{}/{}.jar", kOptifineImportFolder, request.loader_version)));
    VARUNO_TRY(digest, platform::hash_file_hex(platform::HashKind::sha256, jar));
    if (digest != request.loader_version) return fail(std::string(message::optifine_import_damaged));

    VARUNO_TRY(tools, platform::resolve_safe_path(root, kBootstrapFolder));
    VARUNO_TRY(log_path, run_loader_installer(request, [&]() -> Result<std::vector<std::string>> {
                   // Written anew every run, so a changed program never runs an old class; joined
                   // again once the folder exists, so a link put in its way is refused.
                   VARUNO_CHECK(platform::create_folders(tools));
                   VARUNO_TRY(bootstrap, platform::resolve_safe_path(
                                             root, fmt::format("{}/{}", kBootstrapFolder,
                                                               kBootstrapClassFile)));
                   VARUNO_CHECK(platform::write_file_atomic(bootstrap, optifine_bootstrap_class()));
                   return std::vector<std::string>{std::string(kInstallerHeap),
                                                   std::string(kInstallerHeadless),
                                                   "-cp",
                                                   tools.string() + ":" + jar.string(),
                                                   "OptiFineBootstrap",
                                                   root.string(),
                                                   request.instance.version};
               }));
    VARUNO_TRY(log, platform::read_whole_file(log_path, kOptifineLogLimit, message::optifine_file_too_large));
    VARUNO_TRY(library_version, optifine_library_version(log));
    VARUNO_CHECK(downloads::wait_if_paused(request.control));
    return find_optifine_profile(root, request.instance.version, library_version);
}

}  // namespace

Result<std::string> optifine_library_version(std::string_view log) {
    while (!log.empty()) {
        const auto feed = log.find('\n');
        std::string_view line = log.substr(0, feed);
        log.remove_prefix(feed == std::string_view::npos ? log.size() : feed + 1);
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with(kOptifineVersionLine)) return std::string(line.substr(kOptifineVersionLine.size()));
    }
    return fail(std::string(message::optifine_version_unknown));
}

Result<minecraft::VersionJson> find_optifine_profile(const std::filesystem::path& data_root,
                                                     std::string_view game_version,
                                                     std::string_view library_version) {
    const std::string library = fmt::format("{}{}", kOptifineLibraryPrefix, library_version);
    std::vector<nlohmann::json> kept;
    std::error_code ec;
    std::filesystem::directory_iterator entries(data_root / "versions", ec);
    if (ec) return fail_os(ec.value());
    for (; entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
        if (ec) return fail_os(ec.value());
        // A link to a folder is not a folder the installer made.
        const auto type = entries->symlink_status(ec);
        if (ec) return fail_os(ec.value());
        if (!std::filesystem::is_directory(type)) continue;
        const std::string name = entries->path().filename().string();
        if (base::ascii_lower(base::decode_output_line(name)).find("optifine") == std::string::npos) continue;
        VARUNO_TRY(path, platform::resolve_safe_path(data_root, fmt::format("versions/{0}/{0}.json", name)));
        std::error_code missing;
        if (!std::filesystem::is_regular_file(path, missing)) continue;
        VARUNO_TRY(text, platform::read_whole_file(path, kOptifineDocumentLimit, message::optifine_file_too_large));
        VARUNO_TRY(document, record::read<nlohmann::json>(text));
        if (json_at(document, {"inheritsFrom"}) == game_version && lists_library(document, library))
            kept.push_back(std::move(document));
    }
    if (ec) return fail_os(ec.value());
    // Documents without a string id sort first; equal ids keep their listing order.
    std::ranges::stable_sort(kept, [](const nlohmann::json& a, const nlohmann::json& b) {
        const nlohmann::json& x = json_at(a, {"id"});
        const nlohmann::json& y = json_at(b, {"id"});
        if (!y.is_string()) return false;
        if (!x.is_string()) return true;
        return x.get_ref<const std::string&>() < y.get_ref<const std::string&>();
    });
    if (kept.empty()) return fail(std::string(message::optifine_profile_missing));
    return std::move(kept.back());
}

LoaderRoad optifine_road() {
    return {fresh_optifine_profile, true};
}

}  // namespace varuno::loaders
