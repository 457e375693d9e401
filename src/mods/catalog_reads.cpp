#include "mods/catalog_reads.hpp"

namespace varuno::mods {

CatalogReads catalog_reads(const catalog::CatalogClient& client) {
    return {
        .site = client.site,
        .project =
            [client](std::string_view id) { return catalog::fetch_modrinth_project(client, id); },
        .version =
            [client](std::string_view id) { return catalog::fetch_modrinth_version(client, id); },
        .project_versions =
            [client](std::string_view id, const instances::Instance& instance) {
                return catalog::fetch_project_versions(client, id, instance.version,
                                                       instance.loader);
            },
        .versions_by_sha1 =
            [client](std::span<const std::string> sha1s) {
                return catalog::fetch_versions_by_sha1s(client, sha1s);
            },
        .latest_by_sha1 =
            [client](std::span<const std::string> sha1s, const instances::Instance& instance) {
                return catalog::fetch_latest_by_sha1s(client, sha1s, instance.version,
                                                      instance.loader);
            },
        .projects_releases =
            [client](std::span<const std::string> ids) {
                return catalog::fetch_projects_releases(client, ids);
            },
        .versions_by_id =
            [client](std::span<const std::string> ids) {
                return catalog::fetch_versions_by_ids(client, ids);
            },
        .search = [client](const catalog::SearchTerms& terms) -> Result<catalog::Search> {
            if (catalog::limiter_of(client).pause(catalog::kCatalogLookupPause, client.cancel))
                return fail(std::string(catalog::kCatalogRequestCancelled));
            VARUNO_TRY(address, catalog::search_modrinth(client.site, terms));
            return catalog::modrinth_get_json<catalog::Search>(client, address);
        }};
}

}  // namespace varuno::mods
