#pragma once
// Planning catalog-based mod changes: the requested releases resolved with their required
// dependencies, checked against the mods folder and the mods that stay, and assembled into a
// plan for review. Nothing on disk changes here; registering the plan is the caller's.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "catalog/catalog_records.hpp"
#include "instances/instance_record.hpp"
#include "mods/catalog_reads.hpp"
#include "mods/installed.hpp"
#include "mods/mod_plan_records.hpp"
#include "mods/update_policy.hpp"
#include "storage/database.hpp"

namespace varuno::mods {

inline constexpr std::size_t kPlanProjectLimit = 64;
inline constexpr std::size_t kPackPlanProjectLimit = 256;  // import, compose and sync
inline constexpr std::uint64_t kMaxPlanBytes = 1'073'741'824;

namespace message {
inline constexpr std::string_view duplicate_requested_project =
    "모드팩에 같은 프로젝트의 중복 버전이 있습니다.";
inline constexpr std::string_view dependency_versions_conflict =
    "필수 의존성의 버전 요구가 서로 충돌합니다. 자동 설치하지 않습니다.";
inline constexpr std::string_view project_limit = "필수 모드 수 제한({}개)을 초과했습니다.";
inline constexpr std::string_view policy_refuses_release =
    "업데이트 정책이 {}의 {} 배포 설치를 허용하지 않습니다.";
inline constexpr std::string_view not_client_project =
    "{}은 클라이언트에서 사용할 수 없는 프로젝트입니다.";
inline constexpr std::string_view prerelease_warning = "{} {}는 {} 버전입니다.";
inline constexpr std::string_view unresolvable_dependency =
    "자동으로 확인할 수 없는 필수 외부 모드가 있습니다. 프로젝트 안내를 확인해 주세요.";
inline constexpr std::string_view installed_dependency_unknown =
    "필수 모드의 설치 버전을 확인할 수 없습니다.";
inline constexpr std::string_view dependency_project_mismatch =
    "모드 의존성 프로젝트가 일치하지 않습니다.";
inline constexpr std::string_view no_release_for_instance =
    "이 게임 버전·로더를 지원하는 모드 버전이 없습니다.";
inline constexpr std::string_view dependency_rules_broken =
    "{} {}의 필수 의존성 또는 충돌 조건과 맞지 않습니다. 함께 사용하는 모드 구성을 확인해 주세요.";
inline constexpr std::string_view declared_incompatible =
    "{}과 {}은 제작자가 함께 사용할 수 없다고 명시한 구성입니다. 둘 중 하나를 제외하거나 다른 "
    "호환 버전을 선택해 주세요.";
inline constexpr std::string_view same_planned_file_name =
    "같은 파일 이름을 사용하는 모드가 있습니다.";
inline constexpr std::string_view plan_too_large = "모드 설치 계획이 1 GiB를 초과했습니다.";
inline constexpr std::string_view installed_disabled =
    "{}은 비활성화되어 있습니다. 설치된 모드 목록에서 다시 켜 주세요.";
inline constexpr std::string_view other_version_installed =
    "{}의 다른 버전이 이미 있습니다. 기존 파일을 자동으로 덮어쓰지 않습니다.";
inline constexpr std::string_view duplicate_installed_files =
    "{}의 중복 파일을 먼저 확인해 주세요.";
inline constexpr std::string_view replaced_file_changed =
    "{}의 기존 파일이 바뀌었습니다. 원본 확인이 필요합니다.";
inline constexpr std::string_view replaced_version_unknown = "기존 모드 버전을 확인할 수 없습니다.";
inline constexpr std::string_view update_metadata_missing = "업데이트 메타데이터 누락";
inline constexpr std::string_view no_downgrade = "{}의 이전 버전으로 변경하지 않습니다.";
inline constexpr std::string_view sync_source_mismatch =
    "기존 모드의 공식 출처가 일치하지 않습니다.";
inline constexpr std::string_view sync_warning =
    "{} {} → {}: 모드팩에 지정된 버전으로 맞춥니다. 이전 버전으로 바뀔 수 있으므로 변경 목록을 "
    "확인해 주세요.";
inline constexpr std::string_view disabled_twin_exists =
    "{}의 꺼진 파일이 이미 있습니다. 설치된 모드에서 상태를 확인해 주세요.";
inline constexpr std::string_view different_file_exists =
    "{} 파일이 이미 있으며 해시가 다릅니다. 원본을 덮어쓰지 않습니다.";
inline constexpr std::string_view nothing_to_update =
    "업데이트할 모드가 없습니다. 다시 확인해 주세요.";
inline constexpr std::string_view staying_file_changed_refused =
    "{}의 파일이 변경되어 의존성을 확인할 수 없습니다.";
inline constexpr std::string_view staying_file_changed_warning =
    "{}의 파일이 설치 후 바뀌어 기존 충돌 정보를 확인할 수 없습니다. 출처와 호환성을 직접 확인해 "
    "주세요.";
inline constexpr std::string_view staying_version_unknown =
    "설치된 모드 버전을 확인할 수 없습니다.";
inline constexpr std::string_view staying_not_official =
    "{}의 설치 기록과 공식 배포 정보가 다릅니다. 기존 파일의 출처를 먼저 확인해 주세요.";
inline constexpr std::string_view backup_warning =
    "적용 전에 월드·설정·모드의 보호 백업을 자동 생성합니다. 필요 없어진 의존성은 자동 삭제하지 "
    "않습니다.";
inline constexpr std::string_view manual_mods_warning =
    "수동 설치된 모드는 프로젝트·의존성을 완전히 확인할 수 없습니다. 기존 모드와의 호환성을 직접 "
    "확인해 주세요.";
inline constexpr std::string_view metadata_limits_warning =
    "모드 메타데이터만으로 모든 실행 충돌을 확인할 수는 없습니다. 중요한 월드는 먼저 백업하세요.";
}  // namespace message

// A copy of each release under its project; a later release of the same project replaces an
// earlier one.
void index_versions_by_project(std::span<const catalog::Version> versions,
                               std::map<std::string, catalog::Version>& index);

// Every "required" dependency is met inside the set and no "incompatible" one is.
Status check_dependency_rules(std::span<const catalog::Version> versions);

// No member of the set after the change (the planned files, then the enabled catalog mods that
// stay) is declared incompatible by a release of the set.
Status check_incompatible_pairs(std::span<const catalog::Version> versions,
                                std::span<const Planned> planned,
                                std::span<const Installed> installed,
                                std::span<const Installed> replacements);

// The first "release" the catalog lists for the instance, else its first release of any type.
Result<catalog::Version> latest_release_version(const CatalogReads& reads,
                                                std::string_view project_id,
                                                const instances::Instance& instance);

// Refuses two requested releases of one project.
Status check_requested_projects(std::span<const catalog::Version> requested);

// What the resolution settles: the releases in acceptance order with one planned file each,
// the project -> release map, and the first warnings of the plan.
struct Resolution {
    std::vector<catalog::Version> accepted;
    std::vector<Planned> planned;
    std::map<std::string, std::string> chosen;
    std::vector<std::string> warnings;
};

// The requested releases with their required dependencies, depth first from the last one
// requested; catalog reads one at a time.
Result<Resolution> resolve_mod_versions(const CatalogReads& reads,
                                        std::span<const catalog::Version> requested,
                                        ModAction action, const instances::Instance& instance,
                                        std::span<const Installed> installed,
                                        const ModUpdatePolicy& policy);

// What a plan is made against: the instance as loaded, its listing and revision at the start.
struct PlanBasis {
    instances::Instance instance;
    std::vector<Installed> installed;
    std::string revision;
    ModUpdatePolicy policy;
};

// The resolution checked against the mods folder, the staying mods and the pins, assembled with
// a new id and `created` (Unix seconds). Blocking: hashes files.
Result<ModPlan> assemble_mod_plan(const storage::StoragePaths& paths, const CatalogReads& reads,
                                  const PlanBasis& basis,
                                  std::span<const catalog::Version> requested, ModAction action,
                                  std::int64_t created);

}  // namespace varuno::mods
