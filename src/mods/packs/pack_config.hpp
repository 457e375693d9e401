#pragma once
// The settings a pack may carry: which override entries map to which game-folder paths, their
// collection when a pack is inspected, their comparison with an instance's files and their
// application. Nothing is overwritten without a fresh digest comparison.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "mods/mod_plan_records.hpp"

namespace varuno::mods::packs {

inline constexpr std::size_t kMaxPackConfigFiles = 512;
inline constexpr std::uint64_t kMaxPackConfigBytes = 16'777'216;

namespace message {
inline constexpr std::string_view override_refused =
    "직접 포함 파일은 overrides/ 또는 client-overrides/의 허용된 설정만 지원합니다.";
inline constexpr std::string_view config_not_text =
    "팩 설정은 크기가 일치하는 UTF-8 텍스트여야 합니다.";
inline constexpr std::string_view config_totals = "팩 설정 합계는 16 MiB·512개까지 지원합니다.";
inline constexpr std::string_view config_collision =
    "팩 설정 경로가 중복되거나 대소문자가 충돌합니다.";
inline constexpr std::string_view existing_not_plain =
    "기존 설정이 일반 1 MiB 이하 파일이 아닙니다. 원본을 보존했습니다.";
inline constexpr std::string_view existing_grew = "확인 중 기존 설정 크기가 변경되었습니다.";
inline constexpr std::string_view pack_changed = "선택한 설정 포함 팩이 변경되었습니다.";
inline constexpr std::string_view config_hash_changed = "팩 설정 해시가 변경되었습니다.";
inline constexpr std::string_view config_no_parent = "설정 부모 경로 누락";
inline constexpr std::string_view config_changed_suffix =
    "의 설정이 비교/검토 후 변경되었습니다. 원본을 유지하고 다시 비교해 주세요.";
}  // namespace message

// One settings file of a pack; its content is read again from the pack when applied.
struct PackConfigFile {
    std::string path;
    std::string sha256;
    std::string entry;
    std::uint64_t bytes = 0;
    bool from_client = false;

    bool operator==(const PackConfigFile&) const = default;
    static constexpr std::string_view record_name = "PackConfigFile";
    static constexpr auto fields() {
        return std::make_tuple(record::field("path", &PackConfigFile::path),
                               record::field("bytes", &PackConfigFile::bytes),
                               record::field("sha256", &PackConfigFile::sha256));
    }
};

struct MappedOverride {
    std::string path;
    bool from_client = false;
};

// None for a server override; the game-folder path of an allowed settings entry otherwise.
Result<std::optional<MappedOverride>> map_override_path(std::string_view entry_name);

// The entry's content: exactly its declared size, no NUL, valid UTF-8, at most 1 MiB.
Result<std::string> check_config_text(zip_t* archive, zip_uint64_t index, std::uint64_t declared);

// The settings files of a pack already accepted by read_mrpack, in the order of their paths with
// ASCII letters lower-cased; a client override wins over the same path in the common folder.
Result<std::vector<PackConfigFile>> collect_pack_configuration(const std::filesystem::path& pack);

// The SHA-256 of the file at that settings path, or none when nothing is there.
Result<std::optional<std::string>> read_existing_config(const std::filesystem::path& game_dir,
                                                        std::string_view path);

// One change per file of the pack: "add", "unchanged" or "replace" against the game folder.
Result<std::vector<ConfigChange>> plan_config_changes(const std::filesystem::path& game_dir,
                                                      const std::filesystem::path& pack,
                                                      std::string_view pack_sha256,
                                                      const std::vector<PackConfigFile>& files);

// Every existing file is still as it was when the changes were planned.
Status check_pack_file_changes(const std::filesystem::path& game_dir,
                               const std::vector<ConfigChange>& changes);

// The pack the changes come from is still the very file that was read.
Status reload_pack_configuration(const std::vector<ConfigChange>& changes,
                                 const catalog::CatalogSite& site);

// Writes each changed settings file into `game_dir` (an update copy of the game folder).
Status apply_pack_configuration(const std::filesystem::path& game_dir,
                                const std::vector<ConfigChange>& changes,
                                const catalog::CatalogSite& site);

}  // namespace varuno::mods::packs
