#include "catalog/file_choice.hpp"

#include <algorithm>

#include "downloads/hosts.hpp"

namespace varuno::catalog {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

const File* first_file_ending(const std::vector<File>& files, std::string_view suffix) {
    const auto named = [suffix](const File& f) { return f.filename.ends_with(suffix); };
    auto chosen = std::find_if(files.begin(), files.end(),
                               [&](const File& f) { return f.primary && named(f); });
    if (chosen == files.end()) chosen = std::find_if(files.begin(), files.end(), named);
    return chosen != files.end() ? &*chosen : nullptr;
}

Result<platform::ParsedUrl> check_catalog_download(std::string_view url) {
    VARUNO_CHECK(downloads::check_download_host(url));
    return platform::parse_web_url(url);
}

bool is_cdn_host(const CatalogSite& site, const platform::ParsedUrl& url) {
    return url.host == site.cdn_host;
}

bool is_cdn_data(const CatalogSite& site, const platform::ParsedUrl& url) {
    return is_cdn_host(site, url) && url.path.starts_with(kCdnDataPath);
}

bool version_fits_environment(const Version& version, std::string_view project_id,
                              const instances::Instance& instance) {
    return version.project_id == project_id && contains(version.game_versions, instance.version) &&
           contains(version.loaders, instance.loader) && validate_modrinth_id(version.id) &&
           is_known_release_type(version.version_type);
}

bool is_known_release_type(std::string_view version_type) {
    return version_type == "release" || version_type == "beta" || version_type == "alpha";
}

}  // namespace varuno::catalog
