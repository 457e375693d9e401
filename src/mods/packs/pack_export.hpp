#pragma once
// Export: the enabled catalog mods of an instance written as a client modpack whose only entry is
// its index. A plan is reviewed first; saving writes that very plan, never over an existing file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"
#include "instances/instance_record.hpp"
#include "mods/installed.hpp"
#include "mods/packs/mrpack.hpp"

namespace varuno::mods::packs {

inline constexpr std::size_t kMaxExportedMods = 256;
inline constexpr std::size_t kMaxExportNameChars = 80;
inline constexpr std::size_t kMaxExportVersionChars = 40;
inline constexpr std::int64_t kExportLifetimeSeconds = 300;
// Storing a plan while this many are held empties the store first.
inline constexpr std::size_t kExportCapacity = 10;
inline constexpr std::string_view kExportSaveTitle = "모드팩 저장";
inline constexpr std::string_view kExportSuggestedName = "Varuno-modpack.mrpack";

namespace message {
inline constexpr std::string_view export_name =
    "모드팩 이름(1~80자)과 버전(영문·숫자·._-+)을 확인해 주세요.";
inline constexpr std::string_view export_too_many = "이 내보내기는 활성 모드 256개까지 지원합니다.";
inline constexpr std::string_view export_no_version = "모드 설치 버전을 확인할 수 없습니다.";
inline constexpr std::string_view export_origin_suffix =
    "의 출처·게임 버전·로더를 확인할 수 없습니다.";
inline constexpr std::string_view export_changed_suffix = " 파일이 설치 이후 변경되었습니다.";
inline constexpr std::string_view export_no_file = "공식 배포 파일 누락";
inline constexpr std::string_view export_off_cdn = "공식 Modrinth 배포 주소가 아닙니다.";
inline constexpr std::string_view export_no_sha512 =
    "공식 SHA-512를 확인할 수 없는 모드는 내보내지 않습니다.";
inline constexpr std::string_view export_bad_sha512 = "공식 SHA-512 형식이 잘못되었습니다.";
inline constexpr std::string_view export_sha512_suffix = "의 SHA-512가 공식 파일과 다릅니다.";
inline constexpr std::string_view export_nothing =
    "내보낼 활성 Modrinth 모드가 없습니다. 출처가 확인된 모드를 먼저 설치해 주세요.";
inline constexpr std::string_view export_dependency_suffix =
    "의 필수 의존성 또는 충돌 조건과 맞지 않습니다. 함께 사용하는 모드 구성을 확인해 주세요.";
inline constexpr std::string_view export_mods_changed =
    "검사 중 모드 구성이 바뀌었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view export_not_accepted =
    "포함할 모드와 제외 항목을 먼저 확인해 주세요.";
inline constexpr std::string_view export_unknown =
    "내보내기 확인이 만료되었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view export_expired =
    "시간이 지났거나 모드 구성이 바뀌었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view export_extension = ".mrpack 확장자로 저장해 주세요.";
inline constexpr std::string_view export_no_folder = "저장 폴더가 없습니다.";
inline constexpr std::string_view export_target_taken =
    "같은 이름의 파일이 있거나 저장 위치를 사용할 수 없습니다. 다른 이름 또는 폴더를 선택해 "
    "주세요.";
}  // namespace message

struct ExportFile {
    std::string title;
    std::string version;
    std::string file_name;
    std::uint64_t bytes = 0;

    static constexpr std::string_view record_name = "ExportFile";
    static constexpr auto fields() {
        return std::make_tuple(record::field("title", &ExportFile::title),
                               record::field("version", &ExportFile::version),
                               record::field("file_name", &ExportFile::file_name),
                               record::field("bytes", &ExportFile::bytes));
    }
};

struct ExportPlan {
    std::string id;
    std::string name;  // trimmed
    std::string pack_version;
    std::string minecraft;
    std::string loader;
    std::string loader_version;  // as stored
    std::vector<ExportFile> files;
    std::vector<std::string> omitted;
    std::vector<std::string> warnings;
    // Kept with the stored plan, never sent.
    std::string instance_id;
    Index index;
    std::string revision;
    std::int64_t created = 0;  // Unix seconds, UTC

    static constexpr std::string_view record_name = "ExportPlan";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &ExportPlan::id),
                               record::field("name", &ExportPlan::name),
                               record::field("pack_version", &ExportPlan::pack_version),
                               record::field("minecraft", &ExportPlan::minecraft),
                               record::field("loader", &ExportPlan::loader),
                               record::field("loader_version", &ExportPlan::loader_version),
                               record::field("files", &ExportPlan::files),
                               record::field("omitted", &ExportPlan::omitted),
                               record::field("warnings", &ExportPlan::warnings));
    }
};

Status check_export_name(std::string_view name, std::string_view pack_version);

// The catalog release of an installed mod, by its version id.
using ReleaseFetch = std::function<Result<catalog::Version>(std::string_view version_id)>;

// Every mods-folder entry exported or omitted, each exported file proven to be the published one
// (size, SHA-1, SHA-512), their dependencies checked among themselves. The plan has no id,
// revision or time yet; the caller has checked the name first. Blocking (hashing).
Result<ExportPlan> build_export_plan(const catalog::CatalogSite& site,
                                     const instances::Instance& instance,
                                     const std::filesystem::path& mods_folder,
                                     const std::vector<Installed>& listing,
                                     const ReleaseFetch& fetch, std::string_view name,
                                     std::string_view pack_version);

// A plan may be saved while at most this old.
inline bool export_plan_fresh(const ExportPlan& plan, std::int64_t now) {
    return now - plan.created <= kExportLifetimeSeconds;
}
void store_export_plan(std::map<std::string, ExportPlan>& store, ExportPlan plan);

// The ZIP of the index alone, its one entry deflated and dated 1980-01-01 00:00.
Result<std::string> mrpack_bytes(const Index& index);

// Writes the archive to a new hidden file beside `target`, flushed, and gives it the target's
// name without ever replacing a file there: a hard link, or where the file system has none an
// exclusive copy. The hidden file is always removed. `link_file` stands in for link(2) in tests.
Status write_mrpack_file(const std::filesystem::path& target, const Index& index,
                         int (*link_file)(const char*, const char*) = nullptr);

}  // namespace varuno::mods::packs
