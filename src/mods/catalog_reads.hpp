#pragma once
// The catalog reads that mod planning and update checks make, one at a time. The real ones go
// through the catalog client; a test may answer from memory.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"
#include "catalog/catalog_search.hpp"
#include "instances/instance_record.hpp"

namespace varuno::mods {

struct CatalogReads {
    catalog::CatalogSite site{};
    std::function<Result<catalog::Project>(std::string_view project_id)> project{};
    std::function<Result<catalog::Version>(std::string_view version_id)> version{};
    // The project's releases for the instance's game version and loader, in the catalog's order.
    std::function<Result<std::vector<catalog::Version>>(std::string_view project_id,
                                                        const instances::Instance& instance)>
        project_versions{};
    // Many installed files at once by their SHA-1: the release of each, and its project's newest
    // release for the instance over every channel. Either none: every file is read one by one.
    std::function<Result<catalog::ReleasesByFile>(std::span<const std::string> sha1s)>
        versions_by_sha1{};
    std::function<Result<catalog::ReleasesByFile>(std::span<const std::string> sha1s,
                                                  const instances::Instance& instance)>
        latest_by_sha1{};
    // Many projects' listed release ids, and many releases by id, each one request at a time.
    // Either none: a project's releases are read by project.
    std::function<Result<std::vector<catalog::ProjectReleases>>(
        std::span<const std::string> project_ids)>
        projects_releases{};
    std::function<Result<std::vector<catalog::Version>>(std::span<const std::string> version_ids)>
        versions_by_id{};
    // One search page, each after its own pause.
    std::function<Result<catalog::Search>(const catalog::SearchTerms& terms)> search{};
};

CatalogReads catalog_reads(const catalog::CatalogClient& client);

}  // namespace varuno::mods
