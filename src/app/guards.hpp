#pragma once
// The change guards: what must not run while games, jobs, recoveries or data-protecting work
// are active. Tests run in a fixed order: recovery, protection, running games, busy work.

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/hold_count.hpp"
#include "base/result.hpp"
#include "downloads/job.hpp"
#include "instances/environments.hpp"
#include "instances/instance_record.hpp"
#include "instances/launch_presets.hpp"

namespace varuno::app {

class Core;

namespace sentence {
inline constexpr const char* recovery =
    "이전 실행의 추적·복구 중입니다. 기존 게임이 끝나고 복구를 마친 뒤 환경을 변경해 주세요.";
inline constexpr const char* protection = "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.";
inline constexpr const char* busy_instance =
    "실행·설치 중인 인스턴스는 변경할 수 없습니다. 게임과 작업이 끝날 때까지 기다려 주세요.";
inline constexpr const char* shared_environment =
    "같은 게임 환경이 실행 중입니다. 공유 환경의 동시 실행 경고를 확인해 주세요.";
inline constexpr const char* duplicate_job = "이미 실행 준비 작업이 진행 중입니다.";
inline constexpr const char* preset_without_launch = "실행할 때만 프리셋을 적용할 수 있습니다.";
inline constexpr const char* no_runtime = "게임 준비 작업의 실행 환경을 사용할 수 없습니다. 다시 시도해 주세요.";
inline constexpr const char* storage_busy = "게임·서버·다운로드가 모두 끝난 후 저장 공간을 관리해 주세요.";
inline constexpr const char* no_environment_folder = instances::sentence::no_environment_folder.data();
inline constexpr const char* no_such_preset = instances::launch_presets::sentence::no_such_preset.data();
}  // namespace sentence

// The recovery or protection refusal, or none.
std::optional<std::string> data_guard_message(const Core& core);
Status ensure_instance_changeable(Core& core, std::string_view instance_id);
Status ensure_storage_idle(Core& core);
// Raises protecting_data when no other work holds it, then runs the storage guard: an install
// that queues meanwhile either sees the flag or is seen by the guard. The hold is the caller's,
// lowered when it ends (or kept); a refusal holds nothing.
Result<base::Hold> protect_idle_storage(Core& core);
bool instance_has_active_job(std::span<const downloads::Job> jobs, std::string_view instance_id);

// The names of the running instances whose game data overlaps the instance's (its own name when
// it runs itself).
Result<std::vector<std::string>> environment_conflicts(Core& core, const instances::Instance& instance);
// The instance's game-environment folder must exist and its share links be in place before
// anything is installed into it.
Status prepare_environment_links(Core& core, const instances::Instance& instance);

// A main-thread command that needs guard_lock tries it; when it is held the answer is the
// guard sentence of the state that holds it, so the window never waits.
std::string guard_busy_sentence(const Core& core);
// guard_lock tried without waiting, then the data guard: the held lock of a main-thread change,
// or the sentence that refuses it.
Result<std::unique_lock<std::mutex>> try_change_lock(Core& core);
// guard_lock waited for (callers on the blocking pool only), then the data guard.
Result<std::unique_lock<std::mutex>> take_change_lock(Core& core);

}  // namespace varuno::app
