#pragma once
// Checks of the Fabric metadata service's documents for a dedicated server: the loader list,
// the loader entry and the server profile, each against the versions that were asked for.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varuno::loaders {

inline constexpr std::string_view kFabricServerMainClass =
    "net.fabricmc.loader.impl.launch.knot.KnotServer";
inline constexpr std::size_t kFabricGameVersionLimit = 80;
inline constexpr std::size_t kFabricLoaderVersionLimit = 40;
inline constexpr std::size_t kFabricServerLoadersLimit = 2000;
inline constexpr std::size_t kFabricServerLibrariesLimit = 64;
inline constexpr std::uint32_t kFabricMinJava = 8;
inline constexpr std::uint32_t kFabricMaxJava = 99;

namespace message {
inline constexpr std::string_view fabric_game_version = "Fabric 게임 버전 오류";
inline constexpr std::string_view fabric_loader_release =
    "Fabric Loader 0.12.0 이후의 정식 버전을 선택해 주세요.";
inline constexpr std::string_view fabric_loaders_malformed = "Fabric 목록 형식 오류";
inline constexpr std::string_view fabric_loaders_too_many = "Fabric 목록 크기 초과";
inline constexpr std::string_view fabric_loader_version_missing = "Fabric Loader 버전 누락";
inline constexpr std::string_view fabric_loaders_mismatch = "Fabric 목록의 버전이 일치하지 않습니다.";
inline constexpr std::string_view fabric_loader_repeated = "중복 Fabric Loader 버전";
inline constexpr std::string_view fabric_server_meta = "Fabric 서버 실행 메타데이터가 일치하지 않습니다.";
inline constexpr std::string_view fabric_java = "Fabric Java 요구사항 누락";
inline constexpr std::string_view fabric_profile_versions =
    "Fabric 서버 프로필이 선택한 버전과 일치하지 않습니다.";
inline constexpr std::string_view fabric_libraries_missing = "Fabric 라이브러리 누락";
inline constexpr std::string_view fabric_libraries_count = "Fabric 라이브러리 개수 오류";
inline constexpr std::string_view fabric_library_name = "Fabric 라이브러리 이름 오류";
inline constexpr std::string_view fabric_library_source = "지원하지 않는 Fabric 서버 라이브러리 형식/출처";
inline constexpr std::string_view fabric_required_libraries = "Fabric Loader/매핑 버전이 일치하지 않습니다.";
}  // namespace message

// A game version of plain characters, and a loader release X.Y.Z at or after 0.12.0.
Status check_fabric_loader_version(std::string_view game_version, std::string_view loader_version);

// The stable loader releases of the list that belong to the game version, in the list's order.
Result<std::vector<std::string>> list_fabric_server_loaders(const nlohmann::json& list,
                                                            std::string_view game_version);

// The lowest Java major version the loader entry asks for.
Result<std::uint32_t> read_fabric_loader_entry(const nlohmann::json& entry,
                                               std::string_view game_version,
                                               std::string_view loader_version);

Status check_fabric_server_profile(const nlohmann::json& profile, std::string_view game_version,
                                   std::string_view loader_version);

}  // namespace varuno::loaders
