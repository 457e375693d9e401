#pragma once
// One catalog project before anything is installed: its details and releases for an instance, the
// game and loader pairs of a mod's releases, a pasted link, and its page on the catalog's site.

#include <string_view>

#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_links.hpp"
#include "catalog/project_detail.hpp"
#include "combinations/release_pairs.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// `cancel` is the command's registered handle, or none.
Result<catalog::Detail> mod_catalog_detail_body(Core& core, std::string_view id,
                                                std::string_view kind, std::string_view project_id,
                                                const catalog::CatalogCancelPtr& cancel);
Result<catalog::Detail> resource_detail_body(Core& core, std::string_view id, std::string_view kind,
                                             std::string_view project_id,
                                             const catalog::CatalogCancelPtr& cancel);
Result<std::vector<combinations::ReleasePair>> mod_release_pairs_body(
    Core& core, std::string_view id, std::string_view project_id,
    const catalog::CatalogCancelPtr& cancel);
Result<catalog::ResolvedLink> resolve_modrinth_link_body(Core& core, std::string_view raw);

void register_catalog_project_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
