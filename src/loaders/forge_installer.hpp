#pragma once
// Reading an official Forge or NeoForge installer: a modern one carries the version document its
// program makes usable; an old Forge one carries everything in its install profile, so it is
// installed without running any of its code.

#include <zip.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace varuno::loaders {

inline constexpr std::size_t kInstallerDocumentLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kUniversalJarLimit = 64 * 1024 * 1024;

namespace message {
inline constexpr std::string_view installer_game_version = "로더 설치 파일의 Minecraft 버전이 일치하지 않습니다.";
inline constexpr std::string_view legacy_incompatible = "선택한 버전과 호환되는 구형 Forge 클라이언트 설치 정보가 없습니다.";
inline constexpr std::string_view legacy_arguments_missing = "구형 Forge 실행 인자 누락";
inline constexpr std::string_view legacy_tweak_missing = "구형 Forge 실행 클래스 누락";
inline constexpr std::string_view legacy_tweak_unsupported = "지원하지 않는 구형 Forge 실행 클래스입니다.";
inline constexpr std::string_view legacy_jar_incomplete = "구형 Forge 라이브러리에 게임 패치 또는 실행 클래스가 없습니다.";
inline constexpr std::string_view legacy_libraries_missing = "구형 Forge 라이브러리 목록 누락";
inline constexpr std::string_view legacy_declarations = "구형 Forge 또는 LaunchWrapper 라이브러리 선언을 확인할 수 없습니다.";
inline constexpr std::string_view legacy_path = "Forge 라이브러리 경로 오류";
inline constexpr std::string_view legacy_save_failed = "구형 Forge 라이브러리를 저장하지 못했습니다.";
}  // namespace message

// One named entry of an open archive, refused when its recorded size is 0 or above `limit`, or
// when it does not decompress to exactly that size.
Result<std::string> read_installer_entry(zip_t* archive, std::string_view name, std::size_t limit);

struct ForgeInstaller {
    bool legacy = false;
    // Modern: the installer's own version document. Legacy: the finished profile, its universal
    // JAR already written under libraries/.
    minecraft::VersionJson document;
};

Result<ForgeInstaller> read_forge_installer(const std::filesystem::path& data_root,
                                            const std::filesystem::path& installer, std::string_view loader,
                                            std::string_view game_version, std::string_view loader_version);

}  // namespace varuno::loaders
