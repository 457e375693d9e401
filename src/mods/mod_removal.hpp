#pragma once
// Removal plans and the orphan cleanup: the rules that decide which other mods still need a mod,
// which automatic dependencies nothing refers to any more, and the plan that removes one file.
// The steps that load, hash, ask the catalog and register live with the commands.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_records.hpp"
#include "mods/installed.hpp"
#include "mods/mod_plan_records.hpp"

namespace varuno::mods {

// The orphan search examines folders of at most this many inventory entries.
inline constexpr std::size_t kMaxOrphanInventory = 256;

namespace message {
inline constexpr std::string_view removal_warning =
    "선택한 파일만 제거합니다. 다른 의존성·설정·월드는 자동 삭제하지 않습니다. 현재 환경의 보호 "
    "백업을 먼저 만들며 백업과 복원에서 되돌릴 수 있습니다.";
inline constexpr std::string_view manual_file_warning =
    "수동 설치 파일의 의존성은 자동으로 확인할 수 없습니다. 함께 쓰는 모드의 제작자 안내도 확인해 "
    "주세요.";
inline constexpr std::string_view selected_file_changed =
    "선택한 모드 파일이 설치 이후 변경되었습니다. 원본을 먼저 확인해 주세요.";
inline constexpr std::string_view selected_version_unknown = "모드 설치 버전을 확인할 수 없습니다.";
inline constexpr std::string_view selected_not_official =
    "선택한 모드의 공식 설치 기록이 일치하지 않습니다.";
inline constexpr std::string_view other_version_unknown =
    "다른 모드의 설치 버전을 확인할 수 없습니다.";
inline constexpr std::string_view linked_pack_excluded =
    "연결된 모드팩은 구성 보호를 위해 정리에서 제외합니다.";
inline constexpr std::string_view orphan_inventory_unsafe =
    "수동 설치·중복 모드가 있거나 256개를 넘어 안전하게 정리할 수 없습니다.";
inline constexpr std::string_view orphan_entry_name = "파일 이름을 확인할 수 없습니다.";
inline constexpr std::string_view orphan_unknown_entry =
    "하위 폴더 또는 확인되지 않은 파일이 있어 의존성을 정리할 수 없습니다.";
inline constexpr std::string_view orphan_file_changed =
    "설치된 파일이 변경되어 의존성 정리를 중단했습니다.";
inline constexpr std::string_view orphan_not_official =
    "공식 배포 기록과 다른 파일이 있어 정리를 중단했습니다.";
inline constexpr std::string_view orphan_dependency_unnamed =
    "출처를 확인할 수 없는 의존성이 있어 정리를 중단했습니다.";
inline constexpr std::string_view orphan_list_changed =
    "모드 목록이 변경되었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view orphan_target_changed =
    "정리 대상이 달라졌습니다. 다시 확인해 주세요.";
inline constexpr std::string_view orphan_environment_changed =
    "환경이 변경되었습니다. 다시 확인해 주세요.";
}  // namespace message

// "{title}의 파일이 변경되어 의존성을 확인할 수 없습니다."
std::string other_file_changed_message(std::string_view title);
// "{title}의 공식 설치 기록을 확인할 수 없습니다."
std::string other_not_official_message(std::string_view title);

// An installed mod proven to be its catalog release: same file, same SHA-1, same version.
struct ConfirmedMod {
    Installed entry;
    catalog::Version version;
};

// The answer of the orphan listing: the revision it was computed against, then the orphans.
struct OrphanList {
    std::string revision;
    std::vector<Installed> items;

    static constexpr std::string_view record_name = "OrphanList";
    static constexpr auto fields() {
        return std::make_tuple(record::field("revision", &OrphanList::revision),
                               record::field("items", &OrphanList::items));
    }
};

// The plan that removes `selected` (its sha1 the one just computed) and nothing else. The manual
// warning follows the removal warning when any inventory entry has no catalog project.
ModPlan removal_plan(std::string id, std::string instance_id, Installed selected,
                     std::span<const Installed> inventory, std::string revision,
                     std::int64_t created);

// The confirmed mods, in order, with a requirement that `selected` meets and none of the
// confirmed mods meets: removing `selected` would leave it unmet. Refused naming them all.
Status refuse_dependents(const Installed& selected, std::span<const ConfirmedMod> confirmed);

// Switched on, not pinned and installed only as a dependency: what the cleanup may offer.
bool is_orphan_candidate(const Installed& entry);

// The cleanup examines only folders of catalog mods, each project once, 256 entries at most.
Status refuse_unsafe_orphan_inventory(std::span<const Installed> inventory);

// Every regular file of the folder, links not followed, is a listed mod or no mod at all (the
// journal, notes); a subfolder, a link, an unlisted JAR or a name that is not UTF-8 is refused.
Status refuse_unknown_folder_entries(const std::filesystem::path& mods_folder,
                                     std::span<const Installed> inventory);

// The candidates, in order, that no confirmed mod's release refers to by project or version
// through any dependency but an incompatibility (their own dependencies count too).
Result<std::vector<Installed>> find_orphan_dependencies(std::span<const ConfirmedMod> confirmed);

}  // namespace varuno::mods
