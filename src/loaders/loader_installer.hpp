#pragma once
// An installer run as a step of a loader installation: the Java its game version asks for, the
// stub file installers expect in their target, a log of its own, and its output as the job's
// message while it runs.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "loaders/install_loader.hpp"

namespace varuno::loaders {

inline constexpr std::string_view kLauncherProfilesStub = "{\"profiles\":{}}";
// The installer's heap, whatever the instance's memory setting.
inline constexpr std::string_view kInstallerHeap = "-Xmx1536M";
inline constexpr std::string_view kInstallerHeadless = "-Djava.awt.headless=true";

namespace message {
inline constexpr std::string_view installer_running =
    "공식 로더 설치 프로그램 처리 중. 취소는 현재 처리 후 적용됩니다.";
inline constexpr std::string_view no_version_folders = "버전 정보를 확인할 수 없습니다.";
}  // namespace message

// Runs the installer whose arguments (after the Java executable) `arguments` gives once the Java,
// the stub and the log are ready; its Java is chosen in the instance's game folder (its nearest
// folder that exists), where the game's Java is asked, and it runs in the data root as that
// choice's own binary, so nothing of it lands in the game folder. Answers the log's path
// after an exit with status 0; any other end fails with the exit sentence.
Result<std::filesystem::path> run_loader_installer(
    const RoadRequest& request, const std::function<Result<std::vector<std::string>>()>& arguments);

}  // namespace varuno::loaders
