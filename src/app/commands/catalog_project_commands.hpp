#pragma once
// One catalog project before anything is installed: its details and releases for an instance, the
// game and loader pairs of a mod's releases, a pasted link, and its page on the catalog's site.

#include <string_view>
#include <vector>

#include "app/catalog_requests.hpp"
#include "base/result.hpp"
#include "catalog/catalog_links.hpp"
#include "catalog/project_detail.hpp"
#include "combinations/release_pairs.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// Each runs under its opened request, which the page's cancel stops.
Result<catalog::Detail> mod_catalog_detail_body(Core& core, const CatalogRequest& request,
                                                std::string_view id, std::string_view kind,
                                                std::string_view project_id);
Result<catalog::Detail> resource_detail_body(Core& core, const CatalogRequest& request,
                                             std::string_view id, std::string_view kind,
                                             std::string_view project_id);
Result<std::vector<combinations::ReleasePair>> mod_release_pairs_body(Core& core,
                                                                      const CatalogRequest& request,
                                                                      std::string_view id,
                                                                      std::string_view project_id);
Result<catalog::ResolvedLink> resolve_modrinth_link_body(Core& core, std::string_view raw);

void register_catalog_project_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
