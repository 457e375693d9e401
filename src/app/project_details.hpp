#pragma once
// A catalog project's details for an instance, each release with the file its kind would install:
// the JAR of a mod, the pack file of a modpack, the ZIP of a resource or shader pack.

#include <string_view>
#include <vector>

#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"
#include "catalog/project_detail.hpp"
#include "instances/instance_record.hpp"

namespace varuno::app {

// A mod or modpack project (`kind` "mod" or "modpack") for the instance. A mod that does not run
// on the client has no installable file in any release.
catalog::Detail build_mod_detail(const catalog::CatalogSite& site, const catalog::Project& project,
                                 const std::vector<catalog::Version>& versions,
                                 const instances::Instance& instance, std::string_view kind);
// A resource-pack or shader project; its releases' files through the resource download rule.
catalog::Detail build_resource_detail(const catalog::CatalogSite& site,
                                      const catalog::Project& project,
                                      const std::vector<catalog::Version>& versions,
                                      const instances::Instance& instance);

}  // namespace varuno::app
