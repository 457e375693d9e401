#include "app/startup.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace varuno::app {

namespace {

constexpr std::string_view kGenericCause = "원인은 아직 확인되지 않았습니다.";
constexpr std::string_view kDesktopCause =
    "Linux 데스크톱 세션과 GTK 3, WebKitGTK 4.1 설치 상태를 확인해 주세요.";

constexpr std::array<std::string_view, 7> kStageRows = {
    "",
    "L01 · 사용자 데이터 위치 확인",
    "",
    "L03 · 창 및 WebView 준비",
    "L04 · 런처 저장소 및 설정 열기",
    "L05 · 런처 서비스 및 작업 표시줄 준비",
    "L06 · 창 또는 런처 동작",
};

std::optional<std::string> non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> user_database_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
    if (!found->pw_dir || !*found->pw_dir) return std::nullopt;
    return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> locate_app_data_dir() {
    if (auto xdg = non_empty_env("XDG_DATA_HOME"); xdg && xdg->starts_with('/')) return *xdg;
    auto home = non_empty_env("HOME");
    if (!home) home = user_database_home();
    if (!home) return std::nullopt;
    return std::filesystem::path(*home) / ".local/share";
}

std::uint8_t stage_code(std::uint8_t stage_byte) {
    constexpr std::array<std::uint8_t, 7> kCodes = {3, 3, 3, 3, 4, 5, 6};
    return stage_byte < kCodes.size() ? kCodes[stage_byte] : kStageWindow;
}

std::string start_failure_report(std::uint8_t code, std::string_view known_cause) {
    std::string_view row = code < kStageRows.size() ? kStageRows[code] : kStageRows[kStageWindow];
    if (row.empty()) row = kStageRows[kStageWindow];
    // A cause the program knows is the whole answer: nothing to guess, no code to pass on.
    if (!known_cause.empty()) return fmt::format("Varuno를 시작하지 못했습니다.\n단계: {}\n\n{}", row, known_cause);
    std::string_view cause = code == kStageWindow ? kDesktopCause : kGenericCause;
    return fmt::format(
        "Varuno를 시작하지 못했습니다.\n단계: {}\n\n{}\n다시 실행해도 같다면 이 단계 코드를 전달해 주세요.", row,
        cause);
}

}  // namespace varuno::app
