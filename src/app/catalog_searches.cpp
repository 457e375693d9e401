#include "app/catalog_searches.hpp"

#include "app/catalog_requests.hpp"
#include "app/core.hpp"
#include "catalog/catalog_search.hpp"
#include "instances/instance_store.hpp"

namespace varuno::app {

namespace {

// One page for the instance: the search built, fetched under the request, icons off the file
// host dropped.
CommandResult search_page(Core& core, const CatalogRequest& request,
                          const std::string& project_type, std::uint32_t limit,
                          const CatalogSearchArgs& args, bool needs_loader) {
    VARUNO_CHECK(request.check());
    VARUNO_TRY(instance, instances::load_instance(core.storage, args.instance_id));
    if (needs_loader && instance.loader != "fabric" && instance.loader != "forge" &&
        instance.loader != "neoforge")
        return fail(std::string(kSearchNeedsLoader));
    const catalog::SearchTerms terms{.game_version = instance.version,
                                     .loader = instance.loader,
                                     .query = args.query,
                                     .index = args.sort,
                                     .offset = args.offset,
                                     .category = args.category.value_or(""),
                                     .limit = limit,
                                     .project_type = project_type};
    VARUNO_TRY(address, catalog::search_modrinth(request.client().site, terms));
    VARUNO_TRY(page, request.run<catalog::Search>([client = request.client(), address] {
        return catalog::modrinth_get_json<catalog::Search>(client, address);
    }));
    for (auto& hit : page.hits)
        if (hit.icon_url)
            hit.icon_url = catalog::is_catalog_cdn_url(request.client().site, *hit.icon_url);
    return JsonText{catalog::serialize_search_page(page)};
}

}  // namespace

CommandResult search_mods_body(Core& core, const CatalogRequest& request,
                               const CatalogSearchArgs& args) {
    return search_page(core, request, "mod", kModSearchPage, args, true);
}

Result<CatalogSearchArgs> read_search_args(const CommandArgs& args,
                                           std::optional<std::string> sort) {
    CatalogSearchArgs out;
    VARUNO_TRY(id, args.text("id"));
    VARUNO_TRY(query, args.text("query"));
    VARUNO_TRY(offset, args.whole<std::uint32_t>("offset"));
    VARUNO_TRY(category, args.optional_text("category"));
    out.instance_id = std::move(id);
    out.query = std::move(query);
    out.offset = offset;
    out.category = std::move(category);
    if (sort) {
        out.sort = std::move(*sort);
    } else {
        VARUNO_TRY(required_sort, args.text("sort"));
        out.sort = std::move(required_sort);
    }
    return out;
}

CommandResult search_modpacks_body(Core& core, const CatalogRequest& request,
                                   const CatalogSearchArgs& args) {
    return search_page(core, request, "modpack", kModSearchPage, args, true);
}

CommandResult search_resources_body(Core& core, const CatalogRequest& request,
                                    const std::string& kind, const CatalogSearchArgs& args) {
    if (kind != "resourcepacks" && kind != "shaderpacks")
        return fail(std::string(kSearchNeedsKind));
    return search_page(core, request, kind == "shaderpacks" ? "shader" : "resourcepack",
                       kResourceSearchPage, args, false);
}

}  // namespace varuno::app
