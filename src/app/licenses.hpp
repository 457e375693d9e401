#pragma once
// The licence documents built into the program, written into the data root and opened with
// the desktop's text viewer.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::app {

class Core;

inline constexpr const char* kUnknownLicense = "알 수 없는 라이선스 문서입니다.";
inline constexpr const char* kLicenseChanged = "고지 파일이 변경되어 보존했습니다. 기존 파일을 덮어쓰지 않았습니다.";

// The embedded text of "project", "legacy" or "third-party".
std::optional<std::string> license_text(std::string_view kind);

Status open_license_notice_body(Core& core, std::string_view kind);

}  // namespace varuno::app
