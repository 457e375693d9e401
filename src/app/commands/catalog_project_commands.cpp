#include "app/commands/catalog_project_commands.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/catalog_searches.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/project_details.hpp"
#include "catalog/catalog_join.hpp"
#include "catalog/file_choice.hpp"
#include "instances/instance_store.hpp"
#include "platform/url.hpp"
#include "resources/resource_planning.hpp"

namespace varuno::app {

namespace {

constexpr std::string_view kChooseModKind = "모드 또는 모드팩을 선택해 주세요.";
constexpr std::string_view kWrongProjectType = resources::sentence::wrong_project_type;
constexpr std::string_view kOnlyModsCompared = "모드 프로젝트만 비교할 수 있습니다.";

using catalog::Project;
using catalog::Version;

Status require_mod_loader(const instances::Instance& instance) {
    if (instance.loader != "fabric" && instance.loader != "forge" && instance.loader != "neoforge")
        return fail(std::string(kSearchNeedsLoader));
    return {};
}

Status refuse_data_guard(const Core& core) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return {};
}

}  // namespace

Result<catalog::Detail> mod_catalog_detail_body(Core& core, const CatalogRequest& request,
                                                std::string_view id, std::string_view kind,
                                                std::string_view project_id) {
    VARUNO_CHECK(request.check());
    VARUNO_CHECK(refuse_data_guard(core));
    if (kind != "mod" && kind != "modpack") return fail(std::string(kChooseModKind));
    VARUNO_TRY(instance, instances::load_instance(core.storage, id));
    VARUNO_CHECK(require_mod_loader(instance));
    const std::string project_text(project_id);
    VARUNO_TRY(answers, (catalog::join_catalog_requests<Project, std::vector<Version>>(
                            request.client(),
                            [project_text](const catalog::CatalogClient& client) {
                                return catalog::fetch_modrinth_project(client, project_text);
                            },
                            [project_text, instance](const catalog::CatalogClient& client) {
                                return catalog::fetch_project_versions(
                                    client, project_text, instance.version, instance.loader);
                            })));
    auto& [project, listed] = answers;
    if (project.project_type != kind) return fail(std::string(kWrongProjectType));
    std::vector<Version> kept;
    for (Version& v : listed)
        if (catalog::version_fits_environment(v, project_id, instance))
            kept.push_back(std::move(v));
    catalog::sort_mod_releases(kept);
    return build_mod_detail(request.client().site, project, kept, instance, kind);
}

Result<catalog::Detail> resource_detail_body(Core& core, const CatalogRequest& request,
                                             std::string_view id, std::string_view kind,
                                             std::string_view project_id) {
    VARUNO_CHECK(request.check());
    if (kind != "resourcepacks" && kind != "shaderpacks")
        return fail(std::string(kSearchNeedsKind));
    VARUNO_TRY(instance, instances::load_instance(core.storage, id));
    const std::string project_text(project_id), kind_text(kind);
    VARUNO_TRY(answers, (catalog::join_catalog_requests<std::vector<Version>, Project>(
                            request.client(),
                            [project_text, instance](const catalog::CatalogClient& client) {
                                return resources::fetch_resource_versions(client, project_text,
                                                                         instance.version);
                            },
                            [project_text, kind_text](const catalog::CatalogClient& client) {
                                return resources::fetch_resource_project(client, project_text, kind_text);
                            })));
    return build_resource_detail(request.client().site, answers.second, answers.first, instance);
}

Result<std::vector<combinations::ReleasePair>> mod_release_pairs_body(Core& core,
                                                                      const CatalogRequest& request,
                                                                      std::string_view id,
                                                                      std::string_view project_id) {
    VARUNO_CHECK(request.check());
    VARUNO_CHECK(refuse_data_guard(core));
    VARUNO_CHECK(catalog::validate_modrinth_id(project_id));
    VARUNO_TRY(instance, instances::load_instance(core.storage, id));
    const std::string project_text(project_id);
    VARUNO_TRY(project, request.run<Project>([client = request.client(), project_text] {
        return catalog::fetch_modrinth_project(client, project_text);
    }));
    if (project.project_type != "mod") return fail(std::string(kOnlyModsCompared));
    if (project.client_side == "unsupported") return std::vector<combinations::ReleasePair>{};
    VARUNO_TRY(releases,
               request.run<std::vector<Version>>([client = request.client(), project_text] {
                   return catalog::modrinth_get_api<std::vector<Version>>(
                       client, fmt::format("/v2/project/{}/version", project_text),
                       {{"include_changelog", "false"}});
               }));
    return combinations::pair_releases_with_instance(request.client().site, project_id, releases,
                                                     instance);
}

Result<catalog::ResolvedLink> resolve_modrinth_link_body(Core& core, std::string_view raw) {
    // Not registered: the page drops the answers of links it no longer shows.
    VARUNO_TRY(request, CatalogRequest::open(core, std::nullopt));
    const catalog::CatalogClient& client = request.client();
    VARUNO_TRY(link, catalog::parse_catalog_link(client.site, raw));
    VARUNO_TRY(project, catalog::modrinth_get_api<catalog::LinkedProject>(client, "/v2/project/" + link.project));
    return catalog::resolve_linked_project(link, project);
}

namespace {

// The three arguments of a detail, read after the request is opened.
template <class Body>
CommandResult detail_command(CommandContext& c, Body body) {
    VARUNO_TRY(core, c.core());
    VARUNO_TRY(request_id, c.args.optional_text("requestId"));
    VARUNO_TRY(request, CatalogRequest::open(*core, request_id));
    VARUNO_TRY(id, c.args.text("id"));
    VARUNO_TRY(kind, c.args.text("kind"));
    VARUNO_TRY(project_id, c.args.text("projectId"));
    VARUNO_TRY(detail, body(*core, request, id, kind, project_id));
    return to_json_text(detail);
}

}  // namespace

void register_catalog_project_commands(Dispatcher& d) {
    d.add("mod_catalog_detail",
          [](CommandContext& c) { return detail_command(c, mod_catalog_detail_body); });
    d.add("resource_detail",
          [](CommandContext& c) { return detail_command(c, resource_detail_body); });
    d.add("mod_release_pairs", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(request_id, c.args.optional_text("requestId"));
        VARUNO_TRY(request, CatalogRequest::open(*core, request_id));
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(project_id, c.args.text("projectId"));
        VARUNO_TRY(pairs, mod_release_pairs_body(*core, request, id, project_id));
        return to_json_text(pairs);
    });
    d.add("resolve_modrinth_link", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(raw, c.args.text("raw"));
        VARUNO_TRY(resolved, resolve_modrinth_link_body(*core, raw));
        return to_json_text(resolved);
    });
    d.add("open_modrinth_project", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(project_id, c.args.text("projectId"));
        VARUNO_CHECK(catalog::open_modrinth_project_page(
            core->catalog_site, project_id,
            [&core](const std::string& url) { return core->open_url(url); }));
        return null_json();
    });
    d.add("open_resource_project", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(kind, c.args.text("kind"));
        VARUNO_TRY(project_id, c.args.text("projectId"));
        VARUNO_TRY(url, catalog::project_page_url(core->catalog_site, kind, project_id));
        VARUNO_CHECK(core->open_url(url));
        return null_json();
    });
}

}  // namespace varuno::app
