#pragma once
// Modpacks of the catalog: the releases of one modpack that suit an instance, and one release's
// pack file, downloaded into memory, checked against the catalog's size and SHA-512, and only
// then kept in the data root's "pack-catalog".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"
#include "downloads/job_control.hpp"
#include "instances/instance_record.hpp"

namespace varuno::mods::packs {

inline constexpr std::size_t kMaxReleaseEntries = 100;
inline constexpr std::string_view kPackCatalogExtension = ".mrpack";

namespace message {
inline constexpr std::string_view not_a_modpack = "모드팩 프로젝트를 선택해 주세요.";
inline constexpr std::string_view pack_release_mismatch =
    "선택한 모드팩 프로젝트·게임·로더 버전이 일치하지 않습니다.";
inline constexpr std::string_view pack_download_too_large =
    "모드팩 다운로드 크기 제한을 초과했습니다.";
inline constexpr std::string_view pack_body_mismatch =
    "모드팩 크기 또는 SHA-512가 공식 정보와 다릅니다.";
}  // namespace message

// One release of a modpack as the page sees it.
struct ReleaseEntry {
    std::string id;
    std::string number;
    std::string channel;
    std::string published;
    std::string changelog;
    std::uint64_t bytes = 0;  // of the release's pack file

    bool operator==(const ReleaseEntry&) const = default;
    static constexpr std::string_view record_name = "ReleaseEntry";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &ReleaseEntry::id),
                               record::field("number", &ReleaseEntry::number),
                               record::field("channel", &ReleaseEntry::channel),
                               record::field("published", &ReleaseEntry::published),
                               record::field("changelog", &ReleaseEntry::changelog),
                               record::field("bytes", &ReleaseEntry::bytes));
    }
};

// The versions of the project that fit the instance and carry a usable pack file, newest
// published first (ties by id), at most 100. A version without one is left out. Pure.
std::vector<ReleaseEntry> pack_releases(const catalog::CatalogSite& site,
                                        std::string_view project_id,
                                        const instances::Instance& instance,
                                        const std::vector<catalog::Version>& versions);

// The project must be a modpack; its versions are asked for the instance's game and loader.
Result<std::vector<ReleaseEntry>> list_pack_releases(const catalog::CatalogClient& client,
                                                     const instances::Instance& instance,
                                                     std::string_view project_id);

// The whole body has the file's size and SHA-512 (either letter case).
Status fetch_catalog_pack(const catalog::File& file, std::string_view body);

// The file's bytes in memory: more than its declared size stops the transfer; each chunk passes
// the shared speed limit first. Blocking.
Result<std::string> download_catalog_pack(const catalog::CatalogClient& client,
                                          const catalog::File& file,
                                          const downloads::JobControl& control);

// Writes the checked bytes as a new "pack-catalog/<uuid>.mrpack" under the data root; a write
// that fails part-way removes its file. Blocking.
Result<std::filesystem::path> keep_catalog_pack(const std::filesystem::path& data_root,
                                                std::string_view body);

}  // namespace varuno::mods::packs
