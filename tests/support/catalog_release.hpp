#pragma once
// A catalog release and an instance to choose its files for, as the pure catalog rules' tests
// build them.

#include <string>
#include <vector>

#include "catalog/catalog_records.hpp"
#include "instances/instance_record.hpp"

namespace varuno::testing {

// A release of `project_id` for 1.20.1 and Fabric.
inline catalog::Version fabric_release(std::string id, std::string project_id,
                                       std::vector<catalog::File> files,
                                       std::string published = "") {
    catalog::Version v;
    v.id = std::move(id);
    v.project_id = std::move(project_id);
    v.version_number = "1.0";
    v.version_type = "release";
    v.game_versions = {"1.20.1"};
    v.loaders = {"fabric"};
    v.date_published = std::move(published);
    v.files = std::move(files);
    return v;
}

inline instances::Instance instance_of(std::string version, std::string loader) {
    instances::Instance i;
    i.version = std::move(version);
    i.loader = std::move(loader);
    return i;
}

}  // namespace varuno::testing
