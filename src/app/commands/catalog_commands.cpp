#include "app/commands/catalog_commands.hpp"

#include "app/catalog_requests.hpp"
#include "app/catalog_searches.hpp"
#include "app/core.hpp"

namespace varuno::app {

void register_catalog_commands(Dispatcher& d) {
    d.add("search_mods", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(request_id, c.args.optional_text("requestId"));
        VARUNO_TRY(request, CatalogRequest::open(*core, request_id));
        VARUNO_TRY(args, read_search_args(c.args, std::nullopt));
        return search_mods_body(*core, request, args);
    });
    d.add("search_resources", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(request_id, c.args.optional_text("requestId"));
        VARUNO_TRY(request, CatalogRequest::open(*core, request_id));
        VARUNO_TRY(kind, c.args.text("kind"));
        VARUNO_TRY(sort, c.args.optional_text("sort"));
        VARUNO_TRY(args, read_search_args(c.args, sort.value_or("relevance")));
        return search_resources_body(*core, request, kind, args);
    });
    d.add("cancel_catalog_search", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(request_id, c.args.text("requestId"));
        cancel_search(*core, request_id);
        return null_json();
    });
}

}  // namespace varuno::app
