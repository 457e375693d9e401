#pragma once
// Opening a file, folder or web address with the desktop's default handler for its type.

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace varuno::platform {

inline constexpr const char* kOpenFailedPrefix = "기본 프로그램으로 열지 못했습니다: ";

// Tries the default handler, then the other handlers registered for the path's type, until
// one starts. Fails at once, with the handler lookup's or the last launch's error text, when
// none does. The handler gets no descriptor of ours: its output goes nowhere.
Status open_with_desktop(const std::filesystem::path& path);
// The same for a web address, with the handlers registered for its scheme.
Status open_url_with_desktop(const std::string& url);

}  // namespace varuno::platform
