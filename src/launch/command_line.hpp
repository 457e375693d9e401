#pragma once
// The game's command line: from a version document (already merged with its loader profile), an
// instance, an account and its access token, the arguments that follow the Java executable. The
// run marker and the executable are the caller's. The list holds the access token, so it is
// handed only to the process start: never logged, put in a job message or answered.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "minecraft/version_json.hpp"
#include "storage/database.hpp"
#include "storage/records.hpp"

namespace varuno::launch {

inline constexpr std::string_view kLauncherName = "Varuno";
inline constexpr std::string_view kClasspathSeparator = ":";
// The access token of an offline profile and of the self-test.
inline constexpr std::string_view kOfflineAccessToken = "0";
// The heap a game starts with is at most this, whatever its maximum.
inline constexpr std::uint32_t kInitialHeapLimitMib = 1024;

namespace message {
inline constexpr std::string_view no_asset_index = "에셋 ID 누락";
inline constexpr std::string_view no_main_class = "메인 클래스 누락";
inline constexpr std::string_view unsupported_legacy_arguments =
    "이 구버전의 실행 인자 형식은 아직 지원하지 않습니다.";
inline constexpr std::string_view separator_in_path =
    "게임 데이터 경로에 클래스 경로 구분자(:)를 사용할 수 없습니다.";
// A stored version whose arguments today's rule refuses: its id, then the rule's sentence.
inline constexpr std::string_view stored_arguments_refused =
    "버전 '{}'의 실행 인자를 사용할 수 없습니다: {} 버전을 삭제하거나 다시 가져와 주세요.";
}  // namespace message

// The paths in order with the separator between them; none when a path itself holds the
// separator, which would make the list mean something else.
std::optional<std::string> join_class_path(const std::vector<std::filesystem::path>& entries);

// The arguments after the Java executable, in order: heap sizes, the instance's own JVM
// arguments (unexpanded), the document's JVM arguments (or the legacy library path and class
// path), the main class, the game arguments, then the window size and "--fullscreen" last.
// Without `natives_dir` the natives folder is versions/<version>/natives under the data root.
// Reads only the records given and the layout under the data root; writes nothing.
Result<std::vector<std::string>> build_launch_command(
    const std::filesystem::path& data_root, const std::filesystem::path& game_dir,
    const instances::Instance& instance, const minecraft::VersionJson& document,
    const storage::Account& account, std::string_view access_token,
    const std::optional<std::filesystem::path>& natives_dir);

// instances/<instance id>/natives/<name> under the data root, where the installation of one job
// unpacks the natives its launch names. `name` must be a UUID text (the job id); the folder is
// neither made nor looked at.
Result<std::filesystem::path> instance_natives_dir(const storage::StoragePaths& paths,
                                                   const instances::Instance& instance,
                                                   std::string_view name);

}  // namespace varuno::launch
