#pragma once
// A loader profile merged onto the version document it builds on: the loader's main class, id
// and type win, its libraries replace the base's of the same library, its arguments follow the
// base's. The result is the document a launch is built from; it is never stored.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace varuno::loaders {

namespace message {
inline constexpr std::string_view other_game_version = "로더가 선택한 Minecraft 버전과 일치하지 않습니다.";
inline constexpr std::string_view no_loader_libraries = "로더 라이브러리 누락";
inline constexpr std::string_view no_base_libraries = "기본 라이브러리 누락";
inline constexpr std::string_view base_arguments_malformed = "기본 버전의 실행 인자 형식 오류";
}  // namespace message

// group:artifact:classifier of the entry's `name`, the version left out ("::" without a name).
std::string library_key(const nlohmann::json& library);

Result<minecraft::VersionJson> merge_version_json(minecraft::VersionJson base,
                                                  minecraft::VersionJson loader);

}  // namespace varuno::loaders
