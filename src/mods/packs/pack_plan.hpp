#pragma once
// Turning a pack into a mod plan: which pack files a selection takes, the check of each catalog
// release against the pack's own entry, and the notes import and sync plans carry.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "catalog/catalog_records.hpp"
#include "mods/mod_plan_records.hpp"
#include "mods/packs/mrpack.hpp"
#include "mods/packs/pack_source.hpp"

namespace varuno::mods::packs {

namespace message {
inline constexpr std::string_view chosen_pack_changed =
    "선택한 모드팩 파일이 변경되었습니다. 다시 선택해 주세요.";
inline constexpr std::string_view pack_environment_differs =
    "이 인스턴스의 Minecraft·로더 버전과 모드팩이 다릅니다. 같은 버전의 분리 인스턴스에서 가져와 "
    "주세요.";
inline constexpr std::string_view not_optional_pack_file = "선택 가능한 모드팩 파일이 아닙니다.";
inline constexpr std::string_view release_differs_suffix =
    "의 모드팩 정보와 공식 배포 파일이 일치하지 않습니다.";
inline constexpr std::string_view nothing_to_import =
    "가져올 모드가 없습니다. 선택 모드를 확인해 주세요.";
inline constexpr std::string_view sync_changes_nothing =
    "선택한 모드·필수 의존성과 설정이 이미 일치합니다. 변경할 내용이 없습니다.";
inline constexpr std::string_view import_tracking_note =
    "적용 성공 시 팩의 출처·버전을 추적 기준으로 보관합니다. 자동 새 버전 확인은 기본 꺼짐입니다.";
inline constexpr std::string_view import_note_suffix =
    "를 현재 인스턴스에 가져옵니다. 모드팩에 없는 기존 모드·설정·월드는 유지합니다.";
inline constexpr std::string_view import_dependency_note =
    "선택 모드 중 다른 모드의 필수 의존성인 파일은 포함될 수 있습니다. 최종 변경 목록을 확인해 "
    "주세요.";
inline constexpr std::string_view sync_note_suffix =
    "에 지정된 모드·필수 의존성으로 맞춥니다. 기존 관리 모드가 이전 버전으로 바뀔 수 있습니다. "
    "같은 "
    "모드의 교체 파일은 목록에 표시하며, 관계없는 기존 파일·월드·설정은 보존합니다.";
inline constexpr std::string_view sync_tracking_note =
    "적용 성공 시 팩 추적 기준도 새 버전으로 갱신합니다. 새 버전 확인만으로 자동 설치하지 "
    "않습니다.";
}  // namespace message

// Every optional path must be one of the source's; one given twice selects its file once.
Status check_optional_paths(const PackSource& source, const std::vector<std::string>& optional);

// The source's index files that are required or among `optional`, in index order.
std::vector<const PackFile*> selected_pack_files(const PackSource& source,
                                                 const std::vector<std::string>& optional);

// The catalog's file of the pack file's release is that very file: name, size, SHA-1, SHA-512
// (either letter case) and an address the pack lists; else the path-prefixed sentence.
Status check_resolved_file(const PackFile& entry, const catalog::File& file);

// The pack's name and version as the notes name it: "<name> <version>".
std::string pack_title(const PackSource& source);

// A sync that would place nothing new, replace nothing and write no setting.
bool sync_changes_nothing(const ModPlan& plan, const std::vector<ConfigChange>& configuration);

}  // namespace varuno::mods::packs
