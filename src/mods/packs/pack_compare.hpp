#pragma once
// How a pack's selected mod files relate to the files in an instance's mods folder: the folder
// hashed once, every pack file classified by name and content, the rest listed as extras. The
// comparison changes no file; a later step re-proves it before it acts on it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "mods/mod_plan_records.hpp"
#include "mods/packs/mrpack.hpp"

namespace varuno::mods::packs {

inline constexpr std::size_t kMaxComparedMods = 1024;
inline constexpr std::uint64_t kMaxComparedModBytes = 268'435'456;
inline constexpr std::uint64_t kMaxComparedTotalBytes = 4'294'967'296;
inline constexpr std::size_t kCompareBlock = 65'536;
inline constexpr std::int64_t kComparisonLifetimeSeconds = 300;
// Storing a comparison while this many remain after pruning empties the store first.
inline constexpr std::size_t kComparisonCapacity = 10;

namespace message {
inline constexpr std::string_view too_many_compared =
    "비교할 모드가 1024개를 넘습니다. 별도 분리 환경에서 비교해 주세요.";
inline constexpr std::string_view compared_total_overflow = "모드 크기 합계 오류";
inline constexpr std::string_view compared_too_large =
    "모드 한 파일 256MiB·합계 4GiB를 넘는 환경은 이 비교에서 지원하지 않습니다.";
inline constexpr std::string_view compared_file_replaced =
    "비교 중 모드 파일이 바뀌었습니다. 다시 비교해 주세요.";
inline constexpr std::string_view compared_file_grew = "비교 중 모드 파일 크기가 바뀌었습니다.";
inline constexpr std::string_view compared_file_changed =
    "비교 중 모드 파일이 변경되었습니다. 다시 비교해 주세요.";
inline constexpr std::string_view compared_path_outside = "모드 경로 오류";
inline constexpr std::string_view compared_environment_changed =
    "비교 중 게임 환경이 바뀌었습니다. 다시 비교해 주세요.";
inline constexpr std::string_view comparison_unknown =
    "비교 결과가 만료되었습니다. 다시 비교해 주세요.";
inline constexpr std::string_view comparison_unusable =
    "비교가 만료되었거나 게임·로더 환경이 다릅니다. 다시 비교해 주세요.";
inline constexpr std::string_view comparison_needs_review =
    "꺼진 파일이나 이름이 다른 일치 파일을 먼저 설치된 모드에서 확인해 주세요. 자동으로 켜거나 "
    "이름을 바꾸지 않습니다.";
inline constexpr std::string_view compared_mods_changed =
    "비교 후 모드 파일이나 환경이 바뀌었습니다. 다시 비교해 주세요.";
inline constexpr std::string_view backup_mods_changed =
    "백업 준비 중 모드 파일이 바뀌었습니다. 원본은 변경하지 않았습니다.";
}  // namespace message

// One local mod file as hashed for a comparison; the fields in the order of its digest text.
struct HashedMod {
    std::string file_name;  // as on disk, ".disabled" included
    std::string title;
    bool enabled = true;
    std::uint64_t bytes = 0;
    std::string sha1;    // lower case
    std::string sha512;  // lower case

    static constexpr std::string_view record_name = "HashedMod";
    static constexpr auto fields() {
        return std::make_tuple(record::field("file_name", &HashedMod::file_name),
                               record::field("title", &HashedMod::title),
                               record::field("enabled", &HashedMod::enabled),
                               record::field("bytes", &HashedMod::bytes),
                               record::field("sha1", &HashedMod::sha1),
                               record::field("sha512", &HashedMod::sha512));
    }
};

struct ComparisonItem {
    std::string path;
    std::string status;  // "matched", "different", "disabled", "renamed" or "missing"
    std::optional<std::string> local_file;
    std::uint64_t bytes = 0;

    static constexpr std::string_view record_name = "ComparisonItem";
    static constexpr auto fields() {
        return std::make_tuple(record::field("path", &ComparisonItem::path),
                               record::field("status", &ComparisonItem::status),
                               record::field("local_file", &ComparisonItem::local_file),
                               record::field("bytes", &ComparisonItem::bytes));
    }
};

struct ExtraFile {
    std::string file_name;
    std::string title;
    bool enabled = true;
    std::uint64_t bytes = 0;

    static constexpr std::string_view record_name = "ExtraFile";
    static constexpr auto fields() {
        return std::make_tuple(record::field("file_name", &ExtraFile::file_name),
                               record::field("title", &ExtraFile::title),
                               record::field("enabled", &ExtraFile::enabled),
                               record::field("bytes", &ExtraFile::bytes));
    }
};

struct PackComparison {
    std::string id;
    std::string instance_id;
    std::string source_id;
    std::string name;
    std::string pack_version;
    std::vector<ComparisonItem> items;
    std::vector<ExtraFile> extra;
    std::vector<std::string> warnings;
    std::vector<ConfigChange> configuration;
    // Kept for the re-checks, never sent.
    std::vector<std::string> optional;
    std::string mods_digest;
    std::string revision;
    std::uint64_t download_bytes = 0;
    std::int64_t created = 0;  // Unix seconds, UTC
    bool environment_matches = false;

    static constexpr std::string_view record_name = "PackComparison";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("id", &PackComparison::id),
            record::field("instance_id", &PackComparison::instance_id),
            record::field("source_id", &PackComparison::source_id),
            record::field("name", &PackComparison::name),
            record::field("pack_version", &PackComparison::pack_version),
            record::field("environment_matches", &PackComparison::environment_matches),
            record::field("items", &PackComparison::items),
            record::field("extra", &PackComparison::extra),
            record::field("download_bytes", &PackComparison::download_bytes),
            record::field("warnings", &PackComparison::warnings),
            record::field("configuration", &PackComparison::configuration));
    }
};

// The folder's mod files, each read once for SHA-1 and SHA-512, sorted by file name byte order.
// Refuses a file that changes while it is read. Blocking.
Result<std::vector<HashedMod>> hash_instance_mods(const std::filesystem::path& mods_folder);

// SHA-256 of the list's compact JSON text: it changes with any name, title, switch, size or
// content.
std::string mods_digest(const std::vector<HashedMod>& mods);

// Same size, SHA-1 and SHA-512 (hash texts compared without ASCII case).
bool matches_pack_file(const PackFile& file, const HashedMod& mod);

struct Classified {
    std::vector<ComparisonItem> items;
    std::vector<ExtraFile> extra;
    std::uint64_t download_bytes = 0;
};

// Every selected pack file (required, or one of `optional`) in index order against the hashed
// list: by name first, then a ".disabled" twin, then an enabled file of the same content that no
// earlier item took.
Result<Classified> classify_pack_files(const Index& index, const std::vector<std::string>& required,
                                       const std::vector<std::string>& optional,
                                       const std::vector<HashedMod>& mods);

// The notes of a comparison, in their fixed order.
std::vector<std::string> comparison_warnings(bool environment_matches, std::size_t skipped);

// Drops records at or past their lifetime, empties a store still full, then inserts.
void store_comparison(std::map<std::string, PackComparison>& store, PackComparison comparison,
                      std::int64_t now);

// The mods folder and the settings files of a copied game folder are still as compared.
Status verify_mods_for_backup(const std::filesystem::path& game_dir,
                              const PackComparison& comparison);

}  // namespace varuno::mods::packs
