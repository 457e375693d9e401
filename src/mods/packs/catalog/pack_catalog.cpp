#include "mods/packs/catalog/pack_catalog.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "downloads/checkpoints.hpp"
#include "mods/packs/catalog/pack_file.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "storage/storage_cleanup.hpp"

namespace varuno::mods::packs {

namespace {

Failure sentence(std::string_view text) {
    return Failure(std::string(text));
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
}

}  // namespace

std::vector<ReleaseEntry> pack_releases(const catalog::CatalogSite& site,
                                        std::string_view project_id,
                                        const instances::Instance& instance,
                                        const std::vector<catalog::Version>& versions) {
    std::vector<ReleaseEntry> releases;
    for (const catalog::Version& version : versions) {
        if (version.project_id != project_id ||
            !contains(version.game_versions, instance.version) ||
            !contains(version.loaders, instance.loader))
            continue;
        auto file = select_catalog_pack_file(site, version);
        if (!file) continue;
        releases.push_back({version.id, version.version_number, version.version_type,
                            version.date_published, version.changelog.value_or(""), (*file)->size});
    }
    std::ranges::stable_sort(releases, [](const ReleaseEntry& a, const ReleaseEntry& b) {
        if (a.published != b.published) return a.published > b.published;
        return a.id < b.id;
    });
    if (releases.size() > kMaxReleaseEntries) releases.resize(kMaxReleaseEntries);
    return releases;
}

Result<std::vector<ReleaseEntry>> list_pack_releases(const catalog::CatalogClient& client,
                                                     const instances::Instance& instance,
                                                     std::string_view project_id) {
    VARUNO_TRY(project, catalog::fetch_modrinth_project(client, project_id));
    if (project.project_type != "modpack") return fail(sentence(message::not_a_modpack));
    VARUNO_TRY(versions, catalog::fetch_project_versions(client, project_id, instance.version,
                                                         instance.loader));
    return pack_releases(client.site, project_id, instance, versions);
}

Status fetch_catalog_pack(const catalog::File& file, std::string_view body) {
    const auto expected = file.hashes.find("sha512");
    if (body.size() != file.size || expected == file.hashes.end() ||
        !base::ascii_iequal(platform::digest_hex(platform::HashKind::sha512, body),
                            expected->second))
        return fail(sentence(message::pack_body_mismatch));
    return {};
}

Result<std::string> download_catalog_pack(const catalog::CatalogClient& client,
                                          const catalog::File& file,
                                          const downloads::JobControl& control) {
    VARUNO_TRY(http, catalog::modrinth_http_client(client));
    platform::HttpRequest request;
    request.url = file.url;
    request.user_agent = false;
    request.headers.push_back({"User-Agent", catalog::modrinth_user_agent(client.site)});
    request.timeout = catalog::kCatalogRequestTimeout;
    request.connect_timeout = catalog::kCatalogConnectTimeout;
    std::string body;
    platform::HttpHandlers handlers;
    handlers.on_head = [](const platform::HttpResponse& response) {
        return platform::check_http_status(response);
    };
    handlers.on_body = [&](std::string_view chunk) -> Status {
        if (chunk.size() > file.size - body.size())
            return fail(sentence(message::pack_download_too_large));
        VARUNO_CHECK(downloads::throttle_download(control, chunk.size()));
        body.append(chunk);
        return {};
    };
    VARUNO_CHECK(http->send(request, handlers));
    return body;
}

Result<std::filesystem::path> keep_catalog_pack(const std::filesystem::path& data_root,
                                                std::string_view body) {
    const std::string relative = std::string(storage::kPackCatalogFolder) + "/" +
                                 platform::new_uuid_v4() + std::string(kPackCatalogExtension);
    VARUNO_TRY(target, platform::resolve_safe_path(data_root, relative));
    VARUNO_CHECK(platform::create_folders(target.parent_path()));
    VARUNO_TRY(file, platform::open_file(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    Status written = platform::write_all(file.get(), body);
    if (written) written = file.close();
    if (!written) {
        ::unlink(target.c_str());
        return fail(written.error());
    }
    return target;
}

}  // namespace varuno::mods::packs
