#pragma once
// The launcher's database in the data root: its folders, schema, triggers and connections.

#include <array>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "platform/sqlite.hpp"

namespace varuno::storage {

// Where every store operation works: handed around by value, fixed for the life of Core.
struct StoragePaths {
    std::filesystem::path data_root;     // canonical absolute path
    std::filesystem::path official_dir;  // the home folder joined with ".minecraft"; never created
};

// The data sub-folders that init_storage makes, in the order it makes them.
inline constexpr std::array<std::string_view, 11> kDataFolders = {
    "assets",    "libraries", "versions", "runtimes", "instances", "downloads",
    "mod-cache", "logs",      "backups",  "trash",    "servers"};

inline constexpr std::string_view kOfficialFolder = ".minecraft";
// Written at every start; nothing reads it back and no migration is keyed on it.
inline constexpr int kSchemaVersion = 3;

inline constexpr std::string_view kActiveAccountInitializedKey = "active_account_initialized";
inline constexpr std::string_view kActiveAccountKey = "active_account_id";

inline constexpr std::string_view kNoHomeMessage = "사용자 홈 폴더를 확인할 수 없습니다.";
inline constexpr std::string_view kSharedSourceMessage =
    "다른 인스턴스에서 공유 중인 환경은 삭제할 수 없습니다.";
inline constexpr std::string_view kEnvironmentMetadataMessage =
    "최신 Varuno에서 이 통합·공유 환경을 관리해 주세요.";
inline constexpr std::string_view kImportedVersionMessage =
    "가져온 실행 구성은 최신 Varuno에서 관리해 주세요.";
inline constexpr std::string_view kServerSoftwareMessage =
    "최신 Varuno에서 이 서버 종류와 빌드를 관리해 주세요.";

// A connection to launcher.sqlite3 with the store's busy timeout, for one operation of this
// thread: kept open for the thread's next operation when let go, never used by another thread.
Result<platform::Database> open_database(const StoragePaths& paths);

// Closes every thread's kept connections to the data root's database, so none holds its files
// open: before they are copied or moved, and when Core ends.
void close_database_connections(const StoragePaths& paths);

// Prepares a data root: folders, canonical path, official folder, schema, the one-time choice of
// the active account and the play-session table. Safe to run on every start.
Result<StoragePaths> init_storage(const std::filesystem::path& data_root);

// The play-session table and its index, when missing.
Status create_play_sessions_table(const StoragePaths& paths);

// HOME when set and not empty, else the current user's home from the password database.
Result<std::filesystem::path> home_folder();

}  // namespace varuno::storage
