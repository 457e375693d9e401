#pragma once
// The prefetch of another instance's game files as the rest of the system sees it: the change
// lock around the user's choice, and the checks and the installation that need Core.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "downloads/prefetch.hpp"

namespace varuno::app {

class Core;

namespace sentence {
inline constexpr std::string_view prefetch_closed =
    "모드 다운로드가 끝났거나 우선 받기를 이미 시작했습니다.";
inline constexpr std::string_view prefetch_other_only =
    "다른 인스턴스의 공식 게임 파일만 먼저 받을 수 있습니다.";
inline constexpr std::string_view prefetch_active_work =
    "활성 게임이나 서버가 있어 미리 받기를 중단했습니다.";
}  // namespace sentence

// The body of `prefetch_game`: the user's choice for the parent's open slot, an instance whose
// files come next or none to withdraw an earlier choice. A main-thread command, so it tries the
// change lock.
Status prefetch_game_body(Core& core, std::string_view parent, const std::optional<std::string>& instance_id);

// The child job's work: refused while games or servers run or the parent's protection is gone;
// otherwise the instance's official files, download-only.
downloads::TaskOutcome run_prefetch(Core& core, const std::string& instance_id, const std::string& child_id,
                                    const downloads::JobControlPtr& child_control,
                                    const downloads::JobControl& parent_control);

}  // namespace varuno::app
