#pragma once
// Checks in front of every change to an instance's mods.

#include <string_view>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"

namespace varuno::mods {

namespace message {
inline constexpr std::string_view mod_loader_required =
    "모드를 설치하려면 인스턴스 설정에서 Fabric·Forge·NeoForge를 선택해 주세요.";
inline constexpr std::string_view shared_environment_refused =
    "통합·공유 환경은 보호 백업 후 모드 변경을 아직 지원하지 않습니다. 새 인스턴스를 분리 환경으로 "
    "만든 뒤 모드를 "
    "관리해 주세요.";
inline constexpr std::string_view revision_changed =
    "모드 검사 중 환경이 바뀌었습니다. 다시 확인해 주세요.";
}  // namespace message

// "fabric", "forge" or "neoforge", exactly.
Status require_mod_loader(const instances::Instance& instance);

// Mod files change only in an instance that owns its game data alone: isolated, sharing no
// folder, and the source of no other instance's environment or share. The protective backup
// and the crash-safe apply cover one isolated game folder.
Status refuse_shared_environment(const storage::StoragePaths& paths,
                                 const instances::Instance& instance);

}  // namespace varuno::mods
