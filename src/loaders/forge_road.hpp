#pragma once
// The official Forge and NeoForge installers: fetched from the loader's Maven repository with
// their published checksum and size, then installed without running any code when they are of
// the old Forge kind, or run headless otherwise.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "loaders/install_loader.hpp"

namespace varuno::loaders {

inline constexpr std::uint64_t kInstallerJarLimit = 64ull * 1024 * 1024;

namespace message {
inline constexpr std::string_view installer_size_unknown = "공식 로더 설치 파일 크기를 확인하지 못했습니다.";
inline constexpr std::string_view installer_checksum_or_size = "공식 로더 설치 파일의 체크섬 또는 크기 확인 실패";
inline constexpr std::string_view installer_download = "공식 로더 설치 파일 다운로드 중";
inline constexpr std::string_view legacy_step = "구형 Forge 클라이언트 라이브러리 확인 중";
inline constexpr std::string_view installer_document_game_version = "로더의 Minecraft 버전이 일치하지 않습니다.";
}  // namespace message

// Where the official installer of a Forge ("forge") or NeoForge (any other name) version lies.
Result<std::string> installer_url(std::string_view loader, std::string_view loader_version);

// Both loaders' road; the version document the installer carries is the profile.
LoaderRoad forge_road();

}  // namespace varuno::loaders
