#include "resources/resource_planning.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "catalog/file_choice.hpp"
#include "catalog/project_detail.hpp"
#include "instances/instance_store.hpp"
#include "platform/random.hpp"
#include "resources/resource_download.hpp"
#include "resources/resource_folder.hpp"
#include "resources/resource_zip.hpp"

namespace varuno::resources {

namespace {

constexpr std::string_view kRelease = "release";

// Both digests present and well formed; kept as the catalog sent them.
Status check_file_hashes(const catalog::File& file) {
    const auto sha1 = file.hashes.find("sha1");
    if (sha1 == file.hashes.end()) return fail(std::string(sentence::no_sha1));
    const auto sha512 = file.hashes.find("sha512");
    if (sha512 == file.hashes.end()) return fail(std::string(sentence::no_sha512));
    if (!base::is_ascii_hex(sha1->second, catalog::kSha1HexDigits) ||
        !base::is_ascii_hex(sha512->second, catalog::kSha512HexDigits))
        return fail(std::string(sentence::bad_hash));
    return {};
}

Result<catalog::Version> choose_version(const catalog::CatalogClient& client,
                                        const CatalogPlanRequest& request,
                                        std::string_view game_version) {
    if (request.version_id) {
        VARUNO_TRY(version, catalog::fetch_modrinth_version(client, *request.version_id));
        if (version.id != *request.version_id ||
            !resource_version_matches(version, request.project_id, game_version))
            return fail(std::string(sentence::release_does_not_fit));
        return version;
    }
    VARUNO_TRY(versions, fetch_resource_versions(client, request.project_id, game_version));
    auto release = std::ranges::find(versions, kRelease, &catalog::Version::version_type);
    if (release == versions.end()) return fail(std::string(sentence::no_release));
    return std::move(*release);
}

std::uint64_t count_required_dependencies(const std::vector<catalog::Dependency>& dependencies) {
    return static_cast<std::uint64_t>(std::ranges::count(dependencies, std::string_view("required"),
                                                         &catalog::Dependency::dependency_type));
}

}  // namespace

Result<std::string> instance_snapshot(const storage::StoragePaths& paths,
                                      std::string_view instance_id) {
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    return instances::serialize_instance(instance);
}

std::string_view project_type_of(std::string_view kind) {
    return kind == kShaderPacks ? "shader" : "resourcepack";
}

Result<catalog::Project> fetch_resource_project(const catalog::CatalogClient& client,
                                                std::string_view project_id,
                                                std::string_view kind) {
    VARUNO_TRY(project, catalog::fetch_modrinth_project(client, project_id));
    if (project.project_type != project_type_of(kind))
        return fail(std::string(sentence::wrong_project_type));
    return project;
}

Result<std::vector<catalog::Version>> fetch_resource_versions(const catalog::CatalogClient& client,
                                                              std::string_view project_id,
                                                              std::string_view game_version) {
    VARUNO_CHECK(catalog::validate_modrinth_id(project_id));
    const std::string games = record::write(std::vector<std::string>{std::string(game_version)});
    VARUNO_TRY(listed, catalog::modrinth_get_api<std::vector<catalog::Version>>(
                           client, fmt::format("/v2/project/{}/version", project_id),
                           {{"game_versions", games}}));
    std::vector<catalog::Version> kept;
    for (catalog::Version& v : listed)
        if (resource_version_matches(v, project_id, game_version)) kept.push_back(std::move(v));
    catalog::sort_resource_releases(kept);
    return kept;
}

Result<ResourceItem> plan_catalog_resource(const storage::StoragePaths& paths,
                                           const catalog::CatalogClient& client,
                                           ResourceReviews& reviews,
                                           const CatalogPlanRequest& request, std::int64_t now) {
    VARUNO_CHECK(resolve_resource_folder(paths, request.instance_id, request.kind, true));
    VARUNO_TRY(instance, instances::load_instance(paths, request.instance_id));
    if (request.minecraft && *request.minecraft != instance.version)
        return fail(std::string(sentence::version_changed));
    std::string snapshot = instances::serialize_instance(instance);
    VARUNO_TRY(project, fetch_resource_project(client, request.project_id, request.kind));
    VARUNO_TRY(version, choose_version(client, request, instance.version));
    VARUNO_TRY(chosen, check_resource_download(client.site, version.files));
    const catalog::File& file = *chosen;
    VARUNO_CHECK(check_file_hashes(file));

    mods::Planned planned = mods::planned_from_release(version, project, file);
    planned.project_id = request.project_id;

    ResourceItem item;
    item.id = platform::new_uuid_v4();
    item.kind = request.kind;
    item.file_name = file.filename;
    item.title = project.title;
    item.version = version.version_number;
    item.instance_id = request.instance_id;
    item.instance_json = std::move(snapshot);
    item.bytes = file.size;
    item.required_dependencies = count_required_dependencies(version.dependencies);
    item.created_at = now;
    item.planned = std::move(planned);
    return reviews.store(item, now);
}

Result<ResourceItem> choose_resource_files(const storage::StoragePaths& paths,
                                           ResourceReviews& reviews, std::string_view instance_id,
                                           std::string_view kind,
                                           const std::filesystem::path& picked, std::int64_t now) {
    VARUNO_CHECK(resolve_resource_folder(paths, instance_id, kind, true));
    if (!picked.has_filename()) return fail(std::string(sentence::no_file_name));
    const std::string name = base::decode_output_line(picked.filename().native());
    VARUNO_CHECK(resource_file_name(name));
    if (name.ends_with(kDisabledSuffix)) return fail(std::string(sentence::choose_enabled_zip));
    VARUNO_CHECK(inspect_resource_zip(picked, kind));
    ResourceItem item;
    item.id = platform::new_uuid_v4();
    VARUNO_TRY(st, check_resource_zip_file(picked));
    VARUNO_TRY(sha256, resource_file_sha256(picked));
    VARUNO_TRY(snapshot, instance_snapshot(paths, instance_id));
    item.kind = std::string(kind);
    item.file_name = name;
    item.title = name;
    item.version = std::string(sentence::local_file_version);
    item.instance_id = std::string(instance_id);
    item.instance_json = std::move(snapshot);
    item.sha256 = std::move(sha256);
    item.local_source = picked;
    item.bytes = static_cast<std::uint64_t>(st.st_size);
    item.created_at = now;
    return reviews.store(item, now);
}

}  // namespace varuno::resources
