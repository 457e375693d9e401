#pragma once
// Tracked packs: binding an instance whose files fully match a catalog pack, reading its link,
// looking for a newer release, unlinking it (a copy kept) and its automatic check switch.

#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "mods/packs/pack_link.hpp"
#include "mods/packs/pack_tracking.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

namespace sentence {
inline constexpr std::string_view bind_not_accepted = "팩 추적 연결을 확인해 주세요.";
inline constexpr std::string_view bind_needs_matched_files =
    "모든 선택 파일이 일치해야 기존 팩을 연결할 수 있습니다.";
inline constexpr std::string_view bind_needs_matched_settings =
    "팩 설정도 모두 일치해야 추적 기준으로 연결할 수 있습니다.";
inline constexpr std::string_view bind_needs_catalog_pack =
    "카탈로그에서 선택한 팩만 출처를 연결할 수 있습니다.";
inline constexpr std::string_view bind_not_read_back = "연결 기록을 다시 읽지 못했습니다.";
inline constexpr std::string_view unlink_not_accepted = "추적 해제를 확인해 주세요.";
inline constexpr std::string_view no_link_record = "연결 기록이 없습니다.";
inline constexpr std::string_view no_tracked_pack = "연결한 카탈로그 팩이 없습니다.";
inline constexpr std::string_view tracked_environment_changed =
    "연결 후 게임·로더 설정이 바뀌었습니다. 같은 환경에서 팩을 다시 비교해 주세요.";
inline constexpr std::string_view tracked_changed_during_check =
    "확인 중 팩 연결 또는 설치 상태가 변경되었습니다. 다시 확인해 주세요.";
}  // namespace sentence

// The instance's link, none when it has no record. Blocking.
Result<std::optional<mods::packs::Link>> read_instance_pack_link(Core& core,
                                                                 std::string_view instance_id);

// `bind_tracked_pack`: the link read back after it was written. Blocking.
Result<mods::packs::Link> bind_pack_link(Core& core, std::string_view instance_id,
                                         std::string_view comparison_id, bool accepted);
// `unlink_tracked_pack`: the record moved into the kept copies. Blocking.
Status unlink_pack_link(Core& core, std::string_view instance_id, bool accepted);
// `automatic_tracked_pack`: the record written again with the new switch. Blocking.
Result<mods::packs::Link> set_pack_auto_check(Core& core, std::string_view instance_id,
                                              bool enabled);
// `check_tracked_pack`: reads only. Blocking.
Result<mods::packs::TrackCheck> check_tracked_pack(Core& core, std::string_view instance_id);

// Attaches the five tracked-pack commands.
void register_pack_tracking_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
