#pragma once
// The task behind `install_instance` and `repair_instance`: prepares an instance (Java, game
// files, loader) in its download turn and, when launching, starts the game and hands its output
// and exit to the game watchers.

#include <memory>
#include <string>

#include "instances/instance_record.hpp"

namespace varuno::app {

class Core;

inline constexpr const char* kLaunchTaskCode = "LAUNCH_TASK_FAILED";

namespace sentence {
inline constexpr const char* no_imported_version = "가져온 실행 구성이 없습니다.";
inline constexpr const char* start_failed = "Minecraft 프로세스를 시작하지 못했습니다.";
inline constexpr const char* no_stdout = "표준 출력 연결 실패";
inline constexpr const char* no_stderr = "오류 출력 연결 실패";
}  // namespace sentence

void launch_task(std::shared_ptr<Core> core, std::string job_id, bool launch, instances::Instance instance);

}  // namespace varuno::app
