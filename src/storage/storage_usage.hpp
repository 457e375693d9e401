#pragma once
// The storage panel's figures: how much each part of the data root takes, the game folders that
// lie outside it, and the entries of one category folder. Everything here only reads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"
#include "storage/volume.hpp"

namespace varuno::storage {

// The shared mod cache: only its entries no installed mod shares count there.
inline constexpr std::string_view kModCacheCategory = "mod-cache";
// The category folders directly under the data root (id, label), in the panel's order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kStorageCategories{{
    {"instances", "인스턴스와 월드"},
    {"servers", "서버 데이터"},
    {"assets", "게임 에셋"},
    {"libraries", "공유 라이브러리"},
    {"versions", "게임 버전"},
    {"runtimes", "Java"},
    {"local-ai", "로컬 AI 모델·실행기"},
    {"downloads", "임시 다운로드"},
    {kModCacheCategory, "공유 모드 캐시"},
    {"updates", "런처 업데이트 준비 파일"},
    {"logs", "실행 로그"},
    {"backups", "백업"},
    {"trash", "보관한 인스턴스"},
}};
// Everything else directly in the data root: the database, the lock file, run records.
inline constexpr std::string_view kOtherCategory = "other";
inline constexpr std::string_view kOtherLabel = "설정 및 기타";

// The folders the panel can open besides the data root itself ("root").
inline constexpr std::array<std::string_view, 8> kOpenableFolders = {
    "instances", "servers", "downloads", "logs", "backups", "trash", "runtimes", "mod-cache"};
inline constexpr std::string_view kRootFolderWord = "root";

// Details read at most one entry past this, to tell whether there are more.
inline constexpr std::size_t kDetailsLimit = 100;

inline constexpr std::string_view kUnsupportedDetailsMessage =
    "이 분류의 세부 조회는 지원하지 않습니다.";
inline constexpr std::string_view kUnsupportedFolderMessage = "지원하지 않는 폴더입니다.";

struct StorageGroup {
    std::string id;
    std::string label;
    std::uint64_t bytes = 0;

    static constexpr std::string_view record_name = "StorageGroup";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &StorageGroup::id),
                               record::field("label", &StorageGroup::label),
                               record::field("bytes", &StorageGroup::bytes));
    }
};

struct ExternalUsage {
    std::string path;  // a game folder outside the data root
    std::uint64_t bytes = 0;

    static constexpr std::string_view record_name = "ExternalUsage";
    static constexpr auto fields() {
        return std::make_tuple(record::field("path", &ExternalUsage::path),
                               record::field("bytes", &ExternalUsage::bytes));
    }
};

struct StorageUsage {
    std::optional<VolumeSpace> volume;  // null when the statistics cannot be read
    std::vector<ExternalUsage> external;
    std::uint64_t total = 0;  // the sum of the groups; external folders not included
    std::uint64_t free = 0;
    std::vector<StorageGroup> groups;  // the 13 categories in order, then "other"
    std::uint64_t skipped = 0;         // entries not measured (links, unreadable)

    static constexpr std::string_view record_name = "StorageUsage";
    static constexpr auto fields() {
        return std::make_tuple(record::field("volume", &StorageUsage::volume),
                               record::field("external", &StorageUsage::external),
                               record::field("total", &StorageUsage::total),
                               record::field("free", &StorageUsage::free),
                               record::field("groups", &StorageUsage::groups),
                               record::field("skipped", &StorageUsage::skipped));
    }
};

struct StorageEntry {
    std::string name;
    std::uint64_t bytes = 0;
    bool directory = false;

    static constexpr std::string_view record_name = "StorageEntry";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &StorageEntry::name),
                               record::field("bytes", &StorageEntry::bytes),
                               record::field("directory", &StorageEntry::directory));
    }
};

struct StorageDetails {
    std::vector<StorageEntry> items;  // by name
    bool truncated = false;           // the folder holds more than kDetailsLimit entries
    std::uint64_t skipped = 0;

    static constexpr std::string_view record_name = "StorageDetails";
    static constexpr auto fields() {
        return std::make_tuple(record::field("items", &StorageDetails::items),
                               record::field("truncated", &StorageDetails::truncated),
                               record::field("skipped", &StorageDetails::skipped));
    }
};

// Logical bytes under `path`, never following a link. Links and entries that cannot be read add
// one to `skipped` each; a missing path is 0 and is not counted.
std::uint64_t measure_path(const std::filesystem::path& path, std::uint64_t& skipped);

// Never fails on what it cannot read: see StorageUsage. `volume_space` answers for the data root;
// `game_directories` are the instances' game folders, those outside the data root measured apart.
// A file of several names (hard links) counts once, in the first group that holds one of them (in
// the groups' order, then the external folders); the mod cache counts only what cleaning it frees,
// its entries of one name: one that is also an installed mod counts with that mod's folder.
StorageUsage storage_usage(const StoragePaths& paths, const VolumeQuery& volume_space,
                           const std::vector<std::filesystem::path>& game_directories);

// The first kDetailsLimit entries of a category folder (or of the data root for "other"), each
// measured in full; a missing folder is an empty result.
Result<StorageDetails> storage_details(const StoragePaths& paths, std::string_view kind);

// Hands the data root ("root") or one of kOpenableFolders to `open`, the desktop's handler.
Status open_storage_folder(const StoragePaths& paths, std::string_view kind,
                           const std::function<Status(const std::filesystem::path&)>& open);

}  // namespace varuno::storage
