#include "app/commands/pack_catalog_commands.hpp"

#include <unistd.h>

#include <mutex>

#include "app/catalog_requests.hpp"
#include "app/catalog_searches.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/pack_sources.hpp"
#include "catalog/file_choice.hpp"
#include "instances/instance_store.hpp"
#include "mods/packs/catalog/pack_catalog.hpp"
#include "mods/packs/catalog/pack_file.hpp"

namespace varuno::app {

namespace packs = mods::packs;

namespace {

Failure catalog_failure(std::string_view text) {
    return Failure(std::string(text));
}

catalog::CatalogClient catalog_client(const Core& core) {
    return catalog::CatalogClient{.http = core.http_options, .site = core.catalog_site};
}

Status require_mod_loader(const instances::Instance& instance) {
    if (instance.loader != "fabric" && instance.loader != "forge" && instance.loader != "neoforge")
        return fail(catalog_failure(kSearchNeedsLoader));
    return {};
}

Result<instances::Instance> modpack_instance(Core& core, std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(require_mod_loader(instance));
    return instance;
}

Result<std::vector<packs::ReleaseEntry>> pack_catalog_releases_body(Core& core,
                                                                    std::string_view instance_id,
                                                                    std::string_view project_id) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(instance, modpack_instance(core, instance_id));
    return packs::list_pack_releases(catalog_client(core), instance, project_id);
}

}  // namespace

Result<packs::PackSource> inspect_catalog_pack(Core& core, std::string_view instance_id,
                                               std::string_view project_id,
                                               std::string_view version_id) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_CHECK(catalog::validate_modrinth_id(project_id));
    VARUNO_TRY(instance, modpack_instance(core, instance_id));
    const catalog::CatalogClient client = catalog_client(core);
    VARUNO_TRY(project, catalog::fetch_modrinth_project(client, project_id));
    if (project.project_type != "modpack")
        return fail(catalog_failure(packs::message::not_a_modpack));
    VARUNO_TRY(version, catalog::fetch_modrinth_version(client, version_id));
    if (version.id != version_id ||
        !catalog::version_fits_environment(version, project_id, instance))
        return fail(catalog_failure(packs::message::pack_release_mismatch));
    VARUNO_TRY(file, packs::select_catalog_pack_file(client.site, version));
    const auto control = core.downloads->new_job_control();
    VARUNO_TRY(body, packs::download_catalog_pack(client, *file, *control));
    VARUNO_CHECK(packs::fetch_catalog_pack(*file, body));
    VARUNO_TRY(kept, packs::keep_catalog_pack(core.data_root(), body));
    auto source = inspect_pack_source(core, kept);
    if (!source) {
        ::unlink(kept.c_str());
        return fail(source.error());
    }
    source->origin = packs::Origin{std::string(project_id), std::string(version_id),
                                   version.version_number, version.date_published};
    {
        std::lock_guard lock(core.pack_imports.mutex);
        core.pack_imports.value.insert_or_assign(source->id, *source);
    }
    return std::move(*source);
}

void register_pack_catalog_commands(Dispatcher& d) {
    d.add("search_pack_catalog", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(request_id, c.args.optional_text("requestId"));
        VARUNO_TRY(request, CatalogRequest::open(*core, request_id));
        VARUNO_TRY(sort, c.args.optional_text("sort"));
        VARUNO_TRY(args, read_search_args(c.args, sort.value_or("relevance")));
        args.category.reset();
        if (auto refusal = data_guard_message(*core)) return fail(*refusal);
        return search_modpacks_body(*core, request, args);
    });
    d.add(
        "pack_catalog_releases",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(project_id, c.args.text("projectId"));
            VARUNO_TRY(releases, pack_catalog_releases_body(*core, id, project_id));
            return to_json_text(releases);
        },
        /*blocking=*/true);
    d.add(
        "inspect_catalog_pack",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(project_id, c.args.text("projectId"));
            VARUNO_TRY(version_id, c.args.text("versionId"));
            VARUNO_TRY(source, inspect_catalog_pack(*core, id, project_id, version_id));
            return to_json_text(source);
        },
        /*blocking=*/true);
}

}  // namespace varuno::app
