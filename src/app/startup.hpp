#pragma once
// Start-up: the data-folder location, the stage codes of a failed start and their report.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varuno::app {

// Reverse-domain identifier of the application; the per-user data folder is named after it.
inline constexpr const char* kApplicationId = "app.varuno.launcher";
inline constexpr const char* kProductName = "Varuno";
inline constexpr const char* kLinuxCheckSwitch = "--linux-check";
inline constexpr const char* kLinuxFlagScript = ";window.__VARUNO_LINUX__ = true;";
inline constexpr const char* kDataRootFailureLine =
    "L02 · 업데이트 복구 상태 확인에 실패했습니다. 원인은 확인되지 않았습니다.";
inline constexpr const char* kLinuxCheckFailurePrefix = "Linux 진단 실패: ";

// Stage codes of a failed start. 0: the shell ran and ended normally.
inline constexpr std::uint8_t kStageNoDataFolder = 1;
inline constexpr std::uint8_t kStageDataRoot = 2;  // reported by its own line, never by the report
inline constexpr std::uint8_t kStageWindow = 3;

// The folder under which the application data folder lives: XDG_DATA_HOME when absolute,
// else the home folder (HOME, then the user database) with ".local/share".
std::optional<std::filesystem::path> locate_app_data_dir();

// Maps the start-up stage byte to the code reported: below 3 and above 6 count as 3.
std::uint8_t stage_code(std::uint8_t stage_byte);

// The start-failure report for a code 1 or 3 to 6, without the final line end; a known cause
// (a sentence of the failed step) stands in place of the general advice.
std::string start_failure_report(std::uint8_t code, std::string_view known_cause = {});

}  // namespace varuno::app
