#include "app/project_details.hpp"

#include "mods/packs/catalog/pack_file.hpp"
#include "mods/version_jar.hpp"
#include "resources/resource_download.hpp"

namespace varuno::app {

catalog::Detail build_mod_detail(const catalog::CatalogSite& site, const catalog::Project& project,
                                 const std::vector<catalog::Version>& versions,
                                 const instances::Instance& instance, std::string_view kind) {
    catalog::InstallableFile installable;
    if (kind == "modpack")
        installable = [&site](const catalog::Version& v) {
            return mods::packs::select_catalog_pack_file(site, v);
        };
    else if (project.client_side != "unsupported")
        installable = [&site, &instance](const catalog::Version& v) {
            return mods::select_version_jar(site, v, instance);
        };
    return catalog::build_detail(site, project, versions, instance.version, instance.loader,
                                 installable);
}

catalog::Detail build_resource_detail(const catalog::CatalogSite& site,
                                      const catalog::Project& project,
                                      const std::vector<catalog::Version>& versions,
                                      const instances::Instance& instance) {
    return catalog::build_detail(site, project, versions, instance.version, std::nullopt,
                                 [&site](const catalog::Version& v) {
                                     return resources::check_resource_download(site, v.files);
                                 });
}

}  // namespace varuno::app
