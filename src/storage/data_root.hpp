#pragma once
// Where the launcher keeps its data: the default folder, or the one a move recorded.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace varuno::storage {

inline constexpr std::string_view kDefaultDataFolder = "VarunoData";
inline constexpr std::string_view kStorageLocationFile = "storage-location.json";
inline constexpr std::string_view kDatabaseFile = "launcher.sqlite3";
// Each run takes its own lock on this file in the data root.
inline constexpr std::string_view kLockFile = "launcher.lock";

// The location file holds one path; anything far larger is not ours.
inline constexpr std::size_t kStorageLocationLimit = 64 * 1024;

inline constexpr std::string_view kLocationMissingMessage =
    "설정된 게임 데이터 위치를 찾을 수 없습니다. 드라이브 연결과 storage-location.json을 확인해 "
    "주세요.";
inline constexpr std::string_view kLocationTooLargeMessage =
    "storage-location.json 파일이 너무 큽니다. 파일 내용을 확인해 주세요.";
inline constexpr std::string_view kLinkMessagePrefix = "링크 경로를 처리할 수 없습니다: ";

// The data root for this start: the folder recorded in storage-location.json when that file
// exists (and must then be usable), otherwise VarunoData in the application data folder. Nothing
// is created or repaired.
Result<std::filesystem::path> resolve_data_root(const std::filesystem::path& app_data_dir);

// The status of `path` itself (not following a final link); a symbolic link is refused.
Result<struct stat> check_no_link(const std::filesystem::path& path);

}  // namespace varuno::storage
