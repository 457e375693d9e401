#include "resources/resource_download.hpp"

#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "catalog/file_choice.hpp"
#include "resources/resource_folder.hpp"

namespace varuno::resources {

namespace {

constexpr std::string_view kPlainZipName = "일반 ZIP 파일 이름을 사용해 주세요.";
constexpr std::string_view kNoFiles = "배포 파일 없음";
constexpr std::string_view kNotOfficialZip = "공식 CDN의 256 MiB 이하 ZIP 배포본만 지원합니다.";

// Names that some systems take for devices, as the first piece before a ".".
constexpr std::array<std::string_view, 6> kDeviceNames = {"CON", "PRN",  "AUX",
                                                          "NUL", "COM1", "LPT1"};

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

Status resource_file_name(std::string_view name) {
    std::string_view enabled_name = name;
    if (enabled_name.ends_with(kDisabledSuffix)) enabled_name.remove_suffix(kDisabledSuffix.size());
    const std::string first_piece = ascii_upper(name.substr(0, name.find('.')));
    const bool plain =
        name.size() <= kMaxResourceFileNameBytes && !name.starts_with('.') &&
        name.find_first_of("\\/:<>\"|?*") == std::string_view::npos &&
        !base::has_control_character(name) &&
        base::ascii_lower(std::string(enabled_name)).ends_with(".zip") &&
        std::find(kDeviceNames.begin(), kDeviceNames.end(), first_piece) == kDeviceNames.end();
    if (!plain) return fail(std::string(kPlainZipName));
    return {};
}

Result<const catalog::File*> check_resource_download(const catalog::CatalogSite& site,
                                                     const std::vector<catalog::File>& files) {
    if (files.empty()) return fail(std::string(kNoFiles));
    auto primary =
        std::find_if(files.begin(), files.end(), [](const catalog::File& f) { return f.primary; });
    const catalog::File& file = primary != files.end() ? *primary : files.front();
    VARUNO_CHECK(resource_file_name(file.filename));
    if (file.filename.ends_with(kDisabledSuffix) || file.size == 0 ||
        file.size > kMaxResourceFileBytes)
        return fail(std::string(kNotOfficialZip));
    VARUNO_TRY(url, catalog::check_catalog_download(file.url));
    if (!catalog::is_cdn_host(site, url)) return fail(std::string(kNotOfficialZip));
    return &file;
}

bool resource_version_matches(const catalog::Version& version, std::string_view project_id,
                              std::string_view game_version) {
    return version.project_id == project_id &&
           std::find(version.game_versions.begin(), version.game_versions.end(), game_version) !=
               version.game_versions.end() &&
           catalog::validate_modrinth_id(version.id) &&
           catalog::is_known_release_type(version.version_type);
}

}  // namespace varuno::resources
