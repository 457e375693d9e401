#pragma once
// Which game-folder paths a pack may carry as configuration: options.txt and the text settings
// under config/.

#include <cstddef>
#include <string_view>

#include "base/result.hpp"

namespace varuno::mods::packs {

inline constexpr std::size_t kMaxConfigPathBytes = 240;

namespace message {
inline constexpr std::string_view config_path_refused = "팩 설정에 허용되지 않는 경로가 있습니다.";
inline constexpr std::string_view config_kind_refused =
    "설정 포함 팩은 config/의 텍스트 설정과 options.txt만 지원합니다. 월드·계정·실행 파일·"
    "스크립트는 가져오지 않습니다.";
}  // namespace message

// A relative path of the game folder that names "options.txt" or a text settings file under
// "config/"; names that no desktop file system takes are refused first.
Status validate_config_path(std::string_view path);

}  // namespace varuno::mods::packs
