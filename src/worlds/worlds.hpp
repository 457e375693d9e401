#pragma once
// The worlds of an instance's saves folder: the listing with each world's level data and icon,
// the size of one world, and opening one. Everything here only reads, and every world file is
// treated as hostile: links are refused, sizes capped, and pipes never waited on.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::worlds {

inline constexpr std::string_view kPickRegisteredWorldMessage = "등록한 월드 폴더를 선택해 주세요.";
inline constexpr std::string_view kNotWorldFolderMessage = "Minecraft 월드 폴더를 확인하지 못했습니다.";
inline constexpr std::string_view kWorldLinkMessage = "월드 경로의 링크는 사용할 수 없습니다.";
inline constexpr std::string_view kWorldFileShapeMessage = "월드 데이터 파일의 형식 또는 크기를 확인해 주세요.";
inline constexpr std::string_view kWorldFileGrewMessage = "월드 데이터 파일이 너무 큽니다.";
inline constexpr std::string_view kLevelTooLargeMessage = "월드 메타데이터 크기 제한을 초과했습니다.";
inline constexpr std::string_view kOpenWorldFailedMessage = "월드 폴더를 열 수 없습니다.";

inline constexpr std::size_t kListedEntryLimit = 1'024;
inline constexpr std::size_t kLevelDatLimit = 4'194'304;
inline constexpr std::size_t kLevelDocumentLimit = 8'388'608;
inline constexpr std::size_t kIconLimit = 131'072;
inline constexpr std::size_t kNameCharacters = 256;
inline constexpr std::size_t kVersionCharacters = 80;
inline constexpr std::size_t kSizeEntryBudget = 50'000;
inline constexpr std::size_t kSizeDepthLimit = 64;

struct WorldEntry {
    std::string folder;
    std::string name;
    std::optional<std::string> minecraft;
    std::optional<std::int64_t> last_played;
    std::optional<std::int64_t> created_ms;
    std::optional<std::int32_t> game_type;
    bool hardcore = false;
    std::optional<std::string> icon;
    bool metadata_readable = false;

    static constexpr std::string_view record_name = "WorldEntry";
    static constexpr auto fields() {
        return std::make_tuple(record::field("folder", &WorldEntry::folder), record::field("name", &WorldEntry::name),
                               record::field("minecraft", &WorldEntry::minecraft),
                               record::field("last_played", &WorldEntry::last_played),
                               record::field("created_ms", &WorldEntry::created_ms),
                               record::field("game_type", &WorldEntry::game_type),
                               record::field("hardcore", &WorldEntry::hardcore), record::field("icon", &WorldEntry::icon),
                               record::field("metadata_readable", &WorldEntry::metadata_readable));
    }
};

struct WorldList {
    std::vector<WorldEntry> worlds;
    std::uint32_t skipped = 0;
    bool truncated = false;

    static constexpr std::string_view record_name = "WorldList";
    static constexpr auto fields() {
        return std::make_tuple(record::field("worlds", &WorldList::worlds), record::field("skipped", &WorldList::skipped),
                               record::field("truncated", &WorldList::truncated));
    }
};

struct WorldSize {
    std::uint64_t bytes = 0;
    bool partial = false;

    static constexpr std::string_view record_name = "WorldSize";
    static constexpr auto fields() {
        return std::make_tuple(record::field("bytes", &WorldSize::bytes), record::field("partial", &WorldSize::partial));
    }
};

// The metadata of a path without following links; a link fails with kWorldLinkMessage.
Result<struct stat> world_path_metadata(const std::filesystem::path& path);

// The folder named `folder` in the saves folder, once it is seen to be a world folder with a
// regular level.dat.
Result<std::filesystem::path> open_registered_world(const std::filesystem::path& saves, std::string_view folder);

// One small world file, refusing links, anything but a regular file and more than `limit` bytes.
Result<std::string> read_world_file(const std::filesystem::path& path, std::size_t limit);

// Every world of the saves folder, sorted for the view.
Result<WorldList> list_worlds_of(const std::filesystem::path& saves);

Result<WorldSize> measure_world_size(const std::filesystem::path& saves, std::string_view folder);

using Opener = std::function<Status(const std::filesystem::path&)>;
Status open_world_folder(const std::filesystem::path& saves, std::string_view folder, const Opener& open);

}  // namespace varuno::worlds
