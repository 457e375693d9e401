#pragma once
// The modpack file (".mrpack"): a ZIP whose "modrinth.index.json" lists the pack's mod files, and
// whose override folders may carry text settings. Only a narrow subset is read: mod JARs under
// "mods/" on the catalog CDN pinned by SHA-1 and SHA-512, one of Fabric, Forge or NeoForge, and
// the settings of the configuration rule. Everything else is refused before anything is written.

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
#include "catalog/catalog_client.hpp"
#include "instances/instance_record.hpp"

namespace varuno::mods::packs {

inline constexpr std::string_view kPackIndexName = "modrinth.index.json";
inline constexpr std::uint64_t kMaxPackFileBytes = 16'777'216;
inline constexpr std::size_t kMaxPackEntries = 4096;
inline constexpr std::uint64_t kMaxPackIndexBytes = 4'194'304;
inline constexpr std::uint64_t kMaxConfigFileBytes = 1'048'576;
inline constexpr std::size_t kMaxPackFiles = 256;
inline constexpr std::uint64_t kMaxPackModBytes = 268'435'456;
inline constexpr std::uint64_t kMaxPackTotalBytes = 1'073'741'824;

namespace message {
inline constexpr std::string_view pick_mrpack = "일반 .mrpack 파일을 선택해 주세요.";
inline constexpr std::string_view pack_too_large =
    "이 가져오기는 16 MiB 이하의 설정 포함 .mrpack을 지원합니다.";
inline constexpr std::string_view not_a_pack_zip = "올바른 .mrpack ZIP 파일이 아닙니다.";
inline constexpr std::string_view too_many_entries = "모드팩의 항목 수가 너무 많습니다.";
inline constexpr std::string_view no_index = "modrinth.index.json을 찾을 수 없습니다.";
inline constexpr std::string_view unsafe_entry =
    "모드팩에 허용되지 않는 경로 또는 링크가 있습니다.";
inline constexpr std::string_view duplicate_entry = "모드팩 ZIP 경로가 중복되었습니다.";
inline constexpr std::string_view index_twice_or_large =
    "모드팩 매니페스트가 중복되었거나 너무 큽니다.";
inline constexpr std::string_view config_too_large = "설정 한 파일은 1 MiB까지 지원합니다.";
inline constexpr std::string_view index_too_large = "모드팩 매니페스트가 너무 큽니다.";
inline constexpr std::string_view index_unreadable = "모드팩 매니페스트 형식을 확인할 수 없습니다.";
inline constexpr std::string_view pack_format =
    "지원되는 Minecraft 모드팩 형식 또는 파일 수가 아닙니다.";
inline constexpr std::string_view pack_loader =
    "지원하지 않는 모드 로더 또는 의존성 구성입니다. Fabric·Forge·NeoForge 모드팩을 선택해 주세요.";
inline constexpr std::string_view pack_versions = "모드팩의 게임·로더 버전이 올바르지 않습니다.";
inline constexpr std::string_view pack_total = "모드팩의 파일 합계가 1 GiB를 초과했습니다.";
inline constexpr std::string_view mods_only = "현재는 mods/ 아래의 모드 파일만 가져올 수 있습니다.";
inline constexpr std::string_view pack_duplicate_or_size =
    "모드팩에 중복된 이름 또는 지원하지 않는 파일 크기가 있습니다.";
inline constexpr std::string_view pack_hash_missing = "모드팩의 SHA-1 또는 SHA-512가 없습니다.";
inline constexpr std::string_view pack_hash_format = "모드팩의 검증 해시 형식이 올바르지 않습니다.";
inline constexpr std::string_view pack_off_cdn =
    "공식 Modrinth CDN에서 확인할 수 없는 파일은 가져오지 않습니다.";
inline constexpr std::string_view pack_environment = "모드팩의 실행 환경 표시가 올바르지 않습니다.";
inline constexpr std::string_view export_loader =
    "모드팩을 만들려면 Fabric·Forge·NeoForge 환경을 선택해 주세요.";
inline constexpr std::string_view export_loader_version =
    "인스턴스 설정에서 정확한 모드 로더 버전을 먼저 선택해 주세요.";
}  // namespace message

struct FileEnvironment {
    std::string client;  // "required", "optional" or "unsupported"
    std::string server;

    bool operator==(const FileEnvironment&) const = default;
    static constexpr std::string_view record_name = "FileEnvironment";
    static constexpr auto fields() {
        return std::make_tuple(record::field("client", &FileEnvironment::client),
                               record::field("server", &FileEnvironment::server));
    }
};

struct PackFile {
    std::string path;
    std::map<std::string, std::string> hashes;
    std::optional<FileEnvironment> env;  // none: needed on the client
    std::vector<std::string> downloads;
    std::uint64_t file_size = 0;

    bool operator==(const PackFile&) const = default;
    static constexpr std::string_view record_name = "PackFile";
    static constexpr auto fields() {
        return std::make_tuple(record::field("path", &PackFile::path),
                               record::field("hashes", &PackFile::hashes),
                               record::omit_none("env", &PackFile::env),
                               record::field("downloads", &PackFile::downloads),
                               record::field("fileSize", &PackFile::file_size));
    }
};

struct Index {
    std::uint32_t format_version = 0;
    std::string game;
    std::string version_id;
    std::string name;
    std::optional<std::string> summary;
    std::vector<PackFile> files;
    std::map<std::string, std::string> dependencies;

    bool operator==(const Index&) const = default;
    static constexpr std::string_view record_name = "Index";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("formatVersion", &Index::format_version),
            record::field("game", &Index::game), record::field("versionId", &Index::version_id),
            record::field("name", &Index::name), record::omit_none("summary", &Index::summary),
            record::field("files", &Index::files),
            record::field("dependencies", &Index::dependencies));
    }
};

struct ReadPack {
    Index index;
    std::string sha256;  // of the whole pack file, lower case
};

// Reads and validates a chosen pack file; blocking. The catalog site names the file CDN.
Result<ReadPack> read_mrpack(const std::filesystem::path& path, const catalog::CatalogSite& site);
Status validate_pack_index(const Index& index, const catalog::CatalogSite& site);

// The two dependencies an index would carry for the instance: "minecraft" and the loader key.
Result<std::map<std::string, std::string>> check_export_loader(const instances::Instance& instance);

}  // namespace varuno::mods::packs
