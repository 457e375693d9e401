#pragma once
// The folder an instance's game runs in, as its data environment decides.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "storage/database.hpp"
#include "storage/records.hpp"

namespace varuno::storage {

inline constexpr std::string_view kUnsupportedEnvironmentMessage = "지원하지 않는 게임 환경입니다.";
inline constexpr std::string_view kEnvironmentCycleMessage =
    "인스턴스 환경이 순환 참조하고 있습니다.";
inline constexpr std::string_view kNoSharedSourceMessage = "공유 원본 인스턴스가 없습니다.";

// More instances than this in one chain of shared environments is taken as a cycle.
inline constexpr std::size_t kEnvironmentChainLimit = 32;

// instances/<id>/minecraft under the data root; the id must be a UUID. Not created here.
Result<std::filesystem::path> instance_minecraft_dir(const StoragePaths& paths,
                                                     std::string_view id);

// "isolated": the instance's own folder; "shared": the source instance's game folder, followed
// through its chain; "integrated": the official launcher's folder (canonical when it exists).
Result<std::filesystem::path> resolve_game_directory(const StoragePaths& paths,
                                                     const Instance& instance);

}  // namespace varuno::storage
