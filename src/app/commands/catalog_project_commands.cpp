#include "app/commands/catalog_project_commands.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "catalog/catalog_join.hpp"
#include "catalog/file_choice.hpp"
#include "instances/instance_store.hpp"
#include "platform/url.hpp"
#include "resources/resource_download.hpp"

namespace varuno::app {

namespace {

constexpr std::string_view kChooseModKind = "모드 또는 모드팩을 선택해 주세요.";
constexpr std::string_view kChooseResourceKind = "리소스팩 또는 셰이더를 선택해 주세요.";
constexpr std::string_view kWrongProjectType = "선택한 종류의 프로젝트가 아닙니다.";
constexpr std::string_view kOnlyModsCompared = "모드 프로젝트만 비교할 수 있습니다.";
constexpr std::string_view kNeedsModLoader =
    "모드를 설치하려면 인스턴스 설정에서 Fabric·Forge·NeoForge를 선택해 주세요.";

using catalog::CatalogCancelPtr;
using catalog::Project;
using catalog::Version;

catalog::CatalogSite catalog_site(const Core&) {
    return catalog::CatalogSite{};
}

catalog::CatalogClient catalog_client(const Core& core, CatalogCancelPtr cancel) {
    return catalog::CatalogClient{core.http_options, catalog_site(core), std::move(cancel)};
}

Status require_mod_loader(const instances::Instance& instance) {
    if (instance.loader != "fabric" && instance.loader != "forge" && instance.loader != "neoforge")
        return fail(std::string(kNeedsModLoader));
    return {};
}

Status refuse_data_guard(const Core& core) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return {};
}

// A document of the catalog's API fetched at once: these reads have no pause of their own.
template <class T>
Result<T> fetch_api(const catalog::CatalogClient& client, std::string_view path,
                    const std::vector<std::pair<std::string_view, std::string_view>>& query = {}) {
    std::string text = fmt::format("https://{}{}", client.site.api_host, path);
    if (!query.empty()) text += "?" + platform::form_urlencode(query);
    VARUNO_TRY(address, platform::parse_url(text));
    return catalog::modrinth_get_json<T>(client, address);
}

Result<std::vector<Version>> fetch_resource_versions(const catalog::CatalogClient& client,
                                                     std::string_view project_id,
                                                     const instances::Instance& instance) {
    VARUNO_CHECK(catalog::validate_modrinth_id(project_id));
    const std::string games = record::write(std::vector<std::string>{instance.version});
    VARUNO_TRY(listed, fetch_api<std::vector<Version>>(
                           client, fmt::format("/v2/project/{}/version", project_id),
                           {{"game_versions", games}}));
    std::vector<Version> kept;
    for (Version& v : listed)
        if (resources::resource_version_matches(v, project_id, instance.version))
            kept.push_back(std::move(v));
    catalog::sort_resource_releases(kept);
    return kept;
}

Result<Project> fetch_resource_project(const catalog::CatalogClient& client,
                                       std::string_view project_id, std::string_view kind) {
    VARUNO_TRY(project, catalog::fetch_modrinth_project(client, project_id));
    const std::string_view expected = kind == "shaderpacks" ? "shader" : "resourcepack";
    if (project.project_type != expected) return fail(std::string(kWrongProjectType));
    return project;
}

}  // namespace

Result<catalog::Detail> mod_catalog_detail_body(Core& core, std::string_view id,
                                                std::string_view kind, std::string_view project_id,
                                                const CatalogCancelPtr& cancel) {
    VARUNO_CHECK(refuse_data_guard(core));
    if (kind != "mod" && kind != "modpack") return fail(std::string(kChooseModKind));
    VARUNO_TRY(instance, instances::load_instance(core.storage, id));
    VARUNO_CHECK(require_mod_loader(instance));
    const catalog::CatalogClient base = catalog_client(core, nullptr);
    const std::string project_text(project_id);
    VARUNO_TRY(answers, (catalog::join_catalog_requests<Project, std::vector<Version>>(
                            cancel,
                            [base, project_text](const CatalogCancelPtr& pair) {
                                auto client = base;
                                client.cancel = pair;
                                return catalog::fetch_modrinth_project(client, project_text);
                            },
                            [base, project_text, instance](const CatalogCancelPtr& pair) {
                                auto client = base;
                                client.cancel = pair;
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
    return catalog::build_mod_detail(base.site, project, kept, instance, kind);
}

Result<catalog::Detail> resource_detail_body(Core& core, std::string_view id, std::string_view kind,
                                             std::string_view project_id,
                                             const CatalogCancelPtr& cancel) {
    if (kind != "resourcepacks" && kind != "shaderpacks")
        return fail(std::string(kChooseResourceKind));
    VARUNO_TRY(instance, instances::load_instance(core.storage, id));
    const catalog::CatalogClient base = catalog_client(core, nullptr);
    const std::string project_text(project_id), kind_text(kind);
    VARUNO_TRY(answers, (catalog::join_catalog_requests<std::vector<Version>, Project>(
                            cancel,
                            [base, project_text, instance](const CatalogCancelPtr& pair) {
                                auto client = base;
                                client.cancel = pair;
                                return fetch_resource_versions(client, project_text, instance);
                            },
                            [base, project_text, kind_text](const CatalogCancelPtr& pair) {
                                auto client = base;
                                client.cancel = pair;
                                return fetch_resource_project(client, project_text, kind_text);
                            })));
    return catalog::build_resource_detail(base.site, answers.second, answers.first, instance);
}

Result<std::vector<combinations::ReleasePair>> mod_release_pairs_body(
    Core& core, std::string_view id, std::string_view project_id, const CatalogCancelPtr& cancel) {
    VARUNO_CHECK(refuse_data_guard(core));
    VARUNO_CHECK(catalog::validate_modrinth_id(project_id));
    VARUNO_TRY(instance, instances::load_instance(core.storage, id));
    const catalog::CatalogClient client = catalog_client(core, cancel);
    VARUNO_TRY(project, catalog::fetch_modrinth_project(client, project_id));
    if (project.project_type != "mod") return fail(std::string(kOnlyModsCompared));
    if (project.client_side == "unsupported") return std::vector<combinations::ReleasePair>{};
    VARUNO_TRY(releases, fetch_api<std::vector<Version>>(
                             client, fmt::format("/v2/project/{}/version", project_id),
                             {{"include_changelog", "false"}}));
    return combinations::pair_releases_with_instance(client.site, project_id, releases, instance);
}

Result<catalog::ResolvedLink> resolve_modrinth_link_body(Core& core, std::string_view raw) {
    const catalog::CatalogClient client = catalog_client(core, nullptr);
    VARUNO_TRY(link, catalog::parse_catalog_link(client.site, raw));
    VARUNO_TRY(project, fetch_api<catalog::LinkedProject>(client, "/v2/project/" + link.project));
    return catalog::resolve_linked_project(link, project);
}

void register_catalog_project_commands(Dispatcher& d) {
    d.add("mod_catalog_detail", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(kind, c.args.text("kind"));
        VARUNO_TRY(project_id, c.args.text("projectId"));
        VARUNO_TRY(detail, mod_catalog_detail_body(*core, id, kind, project_id, nullptr));
        return to_json_text(detail);
    });
    d.add("resource_detail", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(kind, c.args.text("kind"));
        VARUNO_TRY(project_id, c.args.text("projectId"));
        VARUNO_TRY(detail, resource_detail_body(*core, id, kind, project_id, nullptr));
        return to_json_text(detail);
    });
    d.add("mod_release_pairs", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(project_id, c.args.text("projectId"));
        VARUNO_TRY(pairs, mod_release_pairs_body(*core, id, project_id, nullptr));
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
            catalog_site(*core), project_id,
            [&core](const std::string& url) { return core->open_url(url); }));
        return null_json();
    });
    d.add("open_resource_project", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(kind, c.args.text("kind"));
        VARUNO_TRY(project_id, c.args.text("projectId"));
        VARUNO_TRY(url, catalog::project_page_url(catalog_site(*core), kind, project_id));
        VARUNO_CHECK(core->open_url(url));
        return null_json();
    });
}

}  // namespace varuno::app
