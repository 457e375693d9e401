#include "catalog/project_detail.hpp"

#include <algorithm>

#include "catalog/file_choice.hpp"

namespace varuno::catalog {

namespace {

constexpr std::string_view kNoIdentifier = "식별자 없음";
constexpr std::string_view kDependencySeparator = " \u00B7 ";

DetailVersion detail_version(const Version& v, const InstallableFile& installable) {
    DetailVersion out{v.id,
                      v.version_number,
                      v.version_type,
                      v.date_published,
                      v.game_versions,
                      v.loaders,
                      v.changelog,
                      {},
                      std::nullopt,
                      std::nullopt};
    for (const Dependency& d : v.dependencies) out.dependencies.push_back(describe_dependency(d));
    if (installable) {
        if (auto file = installable(v)) {
            out.file_name = (*file)->filename;
            out.bytes = (*file)->size;
        }
    }
    return out;
}

}  // namespace

std::vector<GalleryImage> detail_gallery(const CatalogSite& site,
                                         const std::vector<ProjectImage>& gallery) {
    std::vector<GalleryImage> kept;
    for (const ProjectImage& image : gallery) {
        if (kept.size() == kMaxGalleryImages) break;
        auto url = check_catalog_download(image.url);
        if (url && is_cdn_data(site, *url)) kept.push_back({std::move(url->text), image.title});
    }
    return kept;
}

std::string describe_dependency(const Dependency& dependency) {
    const std::string_view id = dependency.project_id   ? std::string_view(*dependency.project_id)
                                : dependency.version_id ? std::string_view(*dependency.version_id)
                                                        : kNoIdentifier;
    return dependency.dependency_type + std::string(kDependencySeparator) + std::string(id);
}

void sort_mod_releases(std::vector<Version>& versions) {
    std::sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) {
        if (a.date_published != b.date_published) return a.date_published > b.date_published;
        return a.id < b.id;
    });
}

void sort_resource_releases(std::vector<Version>& versions) {
    std::stable_sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) {
        return a.date_published > b.date_published;
    });
}

Detail build_detail(const CatalogSite& site, const Project& project,
                    const std::vector<Version>& versions, std::string minecraft,
                    std::optional<std::string> loader, const InstallableFile& installable) {
    Detail detail{std::move(minecraft),
                  std::move(loader),
                  project.title,
                  project.body,
                  project.license.id,
                  detail_gallery(site, project.gallery),
                  {}};
    detail.versions.reserve(versions.size());
    for (const Version& v : versions) detail.versions.push_back(detail_version(v, installable));
    return detail;
}

}  // namespace varuno::catalog
