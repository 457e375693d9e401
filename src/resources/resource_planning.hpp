#pragma once
// Making a reviewed resource plan: from a catalog project (the release and its ZIP chosen and
// checked without downloading anything) or from a local ZIP the user picked (inspected and
// hashed, never changed). Both end in the plan store.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"
#include "instances/instance_record.hpp"
#include "resources/resource_item.hpp"
#include "storage/database.hpp"

namespace varuno::resources {

namespace sentence {
inline constexpr std::string_view version_changed =
    "선택한 인스턴스의 Minecraft 버전이 바뀌었습니다. 상세 정보를 다시 열어 주세요.";
inline constexpr std::string_view wrong_project_type = "선택한 종류의 프로젝트가 아닙니다.";
inline constexpr std::string_view release_does_not_fit =
    "선택한 배포본이 이 프로젝트 또는 인스턴스에 맞지 않습니다.";
inline constexpr std::string_view no_release = "이 게임 버전에 맞는 정식 배포본이 없습니다.";
inline constexpr std::string_view no_sha1 = "SHA-1 누락";
inline constexpr std::string_view no_sha512 = "SHA-512 누락";
inline constexpr std::string_view bad_hash = "배포 해시 형식 오류";
inline constexpr std::string_view no_file_name = "파일 이름 누락";
inline constexpr std::string_view choose_enabled_zip = "추가할 ZIP 파일을 선택해 주세요.";
}  // namespace sentence

// The instance record's bytes as stored now; equal snapshots mean an unchanged record.
Result<std::string> instance_snapshot(const storage::StoragePaths& paths,
                                      std::string_view instance_id);

// The catalog project type of a kind: "resourcepack" or "shader".
std::string_view project_type_of(std::string_view kind);

// The project, refused unless it is of the kind's project type.
Result<catalog::Project> fetch_resource_project(const catalog::CatalogClient& client,
                                                std::string_view project_id, std::string_view kind);
// The project's releases for the game version that pass resource_version_matches, newest
// `date_published` first (stable).
Result<std::vector<catalog::Version>> fetch_resource_versions(const catalog::CatalogClient& client,
                                                              std::string_view project_id,
                                                              std::string_view game_version);

struct CatalogPlanRequest {
    std::string instance_id;
    std::string kind;
    std::string project_id;
    std::optional<std::string> version_id;  // none: the newest release
    std::optional<std::string> minecraft;   // the game version the page showed
};

// The plan of adding the chosen catalog file, stored in `reviews`.
Result<ResourceItem> plan_catalog_resource(const storage::StoragePaths& paths,
                                           const catalog::CatalogClient& client,
                                           ResourceReviews& reviews,
                                           const CatalogPlanRequest& request, std::int64_t now);

// The plan of adding a copy of the picked local ZIP, stored in `reviews`.
Result<ResourceItem> choose_resource_files(const storage::StoragePaths& paths,
                                           ResourceReviews& reviews, std::string_view instance_id,
                                           std::string_view kind,
                                           const std::filesystem::path& picked, std::int64_t now);

}  // namespace varuno::resources
