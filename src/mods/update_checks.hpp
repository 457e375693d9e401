#pragma once
// Update checks of installed catalog mods: which newer release the policy allows for one file or
// for the whole folder. Nothing is written; a result holds only while the mods revision it was
// taken against stays the same.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "catalog/catalog_records.hpp"
#include "instances/instance_record.hpp"
#include "mods/catalog_reads.hpp"
#include "mods/installed.hpp"
#include "mods/update_check_records.hpp"
#include "mods/update_policy.hpp"
#include "storage/database.hpp"

namespace varuno::mods {

inline constexpr std::size_t kMaxModsPerUpdateCheck = 256;
inline constexpr std::size_t kUpdateChecksInFlight = 3;

namespace message {
inline constexpr std::string_view no_policy_release =
    "이 게임 버전·로더와 업데이트 정책에 맞는 모드 배포를 찾지 못했습니다.";
inline constexpr std::string_view unreadable_release_date =
    "공식 배포 날짜를 확인할 수 없습니다. 다시 시도해 주세요.";
inline constexpr std::string_view update_source_mismatch =
    "설치된 모드와 업데이트의 출처가 일치하지 않습니다.";
inline constexpr std::string_view not_official_file =
    "설치 기록과 공식 배포 파일이 다릅니다. 자동 업데이트하지 않습니다.";
inline constexpr std::string_view channel_refused =
    "업데이트 정책에 허용되지 않은 배포 채널입니다.";
inline constexpr std::string_view no_changelog = "제작자가 변경사항을 제공하지 않았습니다.";
inline constexpr std::string_view update_check_warning =
    "게임 버전·로더와 공식 배포 정보를 확인했습니다. 다른 모드와의 실행 호환성은 별도 확인이 "
    "필요합니다.";
inline constexpr std::string_view pinned_not_checked =
    "버전 고정된 모드입니다. 설치된 모드에서 고정을 해제한 뒤 다시 확인해 주세요.";
inline constexpr std::string_view disabled_not_checked =
    "꺼진 모드는 상태를 유지합니다. 업데이트를 확인하려면 먼저 켜 주세요.";
inline constexpr std::string_view manual_not_checked =
    "수동 설치 모드는 출처를 확인할 수 없어 자동 업데이트하지 않습니다.";
inline constexpr std::string_view installed_version_unknown =
    "설치된 버전의 출처를 확인할 수 없습니다.";
inline constexpr std::string_view policy_holds =
    "업데이트 정책에서 현재 버전 유지가 선택되었습니다.";
inline constexpr std::string_view changed_since_install =
    "모드 파일이 설치 이후 변경되었습니다. 원본 확인이 필요합니다.";
inline constexpr std::string_view check_environment_changed =
    "업데이트 확인 중 환경이 바뀌었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view too_many_to_check =
    "한 번에 확인할 수 있는 모드는 256개까지입니다.";
inline constexpr std::string_view skip_disabled = "꺼진 모드는 현재 상태를 유지합니다.";
inline constexpr std::string_view skip_pinned =
    "버전 고정: 현재 설치 버전을 유지합니다. 고정을 해제하면 다시 확인할 수 있습니다.";
inline constexpr std::string_view skip_manual =
    "수동 모드는 공식 출처를 확인한 뒤 개별 관리해 주세요.";
inline constexpr std::string_view list_changed_during_check =
    "확인 도중 모드 목록이 바뀌었습니다. 다시 확인해 주세요.";
}  // namespace message

// The recovery and protection refusal of the moment, or none.
using GuardCheck = std::function<std::optional<std::string>()>;

// The newest release of the project for the instance that the policy's channel allows, compared
// as instants in UTC; of equal instants the one listed later wins. An allowed release whose date
// does not read fails the choice.
Result<catalog::Version> select_policy_version(std::span<const catalog::Version> versions,
                                               std::string_view project_id,
                                               const instances::Instance& instance,
                                               UpdatePolicy policy);

// The (project id, version id) pairs of the "required" dependencies; absence counts as a value.
using DependencyPair = std::pair<std::optional<std::string>, std::optional<std::string>>;
std::set<DependencyPair> collect_required_dependencies(
    std::span<const catalog::Dependency> dependencies);

// The answer for moving the entry from its installed release to the candidate, after checking
// that the entry is that release's official file and the candidate's channel is allowed.
Result<UpdateInfo> check_update_source(const catalog::CatalogSite& site, const Installed& entry,
                                       const catalog::Version& installed,
                                       const catalog::Version& candidate,
                                       const instances::Instance& instance, UpdatePolicy policy);

// Why the whole-folder check leaves a listed mod alone, decided from the listing only.
std::optional<std::string_view> update_skip_note(const Installed& entry);

// What a project's whole list of releases chose under one policy.
struct ProjectChoice {
    UpdatePolicy policy = UpdatePolicy::stable;
    Result<catalog::Version> chosen;
};

// What the catalog answered for many files at once, by their SHA-1 in lower case, and for many
// projects at once by their id.
struct ReleasesOfFiles {
    catalog::ReleasesByFile installed;  // the release holding each file
    catalog::ReleasesByFile latest;     // its project's newest for the instance, any channel
    std::map<std::string, ProjectChoice> by_project{};
};

// One listed file. Blocking: hashes the file and asks the catalog twice, less what `known`
// already decides as the two reads would: the installed release when it is the one the journal
// names, the candidate when the catalog's newest is of a channel the policy allows (then it is
// also the newest of those channels) or when the project's whole list chose it under the same
// policy.
Result<UpdateInfo> check_mod_update_one(const storage::StoragePaths& paths,
                                        const CatalogReads& reads, const GuardCheck& guard,
                                        std::string_view instance_id, std::string_view file_name,
                                        const ReleasesOfFiles* known = nullptr);

// Every listed file, at most three examined at once, sorted by file name. With the reads by
// file, those are asked once for all files first.
Result<std::vector<UpdateCheckResult>> check_mod_updates_all(const storage::StoragePaths& paths,
                                                             const CatalogReads& reads,
                                                             const GuardCheck& guard,
                                                             std::string_view instance_id);

}  // namespace varuno::mods
