#include "catalog/file_choice.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "downloads/hosts.hpp"
#include "mods/mod_file_name.hpp"

namespace varuno::catalog {

namespace {

constexpr std::string_view kWrongEnvironment =
    "필수 모드 {}의 게임 버전 또는 로더가 맞지 않습니다.";
constexpr std::string_view kNoJar = "설치할 JAR 파일이 없습니다.";
constexpr std::string_view kNotOfficialFile =
    "허용되는 모드 파일 크기 또는 공식 배포 경로가 아닙니다.";
constexpr std::string_view kNoSha1 = "모드 SHA-1이 없습니다.";
constexpr std::string_view kBadSha1 = "모드 체크섬이 잘못되었습니다.";
constexpr std::string_view kBadSha512 = "모드 SHA-512 체크섬이 잘못되었습니다.";

bool contains(const std::vector<std::string>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

const File* first_file_ending(const std::vector<File>& files, std::string_view suffix) {
    const auto named = [suffix](const File& f) { return f.filename.ends_with(suffix); };
    auto chosen = std::find_if(files.begin(), files.end(),
                               [&](const File& f) { return f.primary && named(f); });
    if (chosen == files.end()) chosen = std::find_if(files.begin(), files.end(), named);
    return chosen != files.end() ? &*chosen : nullptr;
}

Result<platform::ParsedUrl> check_catalog_download(std::string_view url) {
    VARUNO_CHECK(downloads::check_download_host(url));
    return platform::parse_web_url(url);
}

bool is_cdn_host(const CatalogSite& site, const platform::ParsedUrl& url) {
    return url.host == site.cdn_host;
}

bool is_cdn_data(const CatalogSite& site, const platform::ParsedUrl& url) {
    return is_cdn_host(site, url) && url.path.starts_with(kCdnDataPath);
}

Result<const File*> select_version_jar(const CatalogSite& site, const Version& version,
                                       const instances::Instance& instance) {
    if (!contains(version.game_versions, instance.version) ||
        !contains(version.loaders, instance.loader))
        return fail(fmt::format(fmt::runtime(kWrongEnvironment), version.project_id));
    const File* file = first_file_ending(version.files, ".jar");
    if (!file) return fail(std::string(kNoJar));
    VARUNO_CHECK(mods::is_valid_mod_file_name(file->filename));
    VARUNO_TRY(url, check_catalog_download(file->url));
    if (!is_cdn_data(site, url) || file->size == 0 || file->size > kMaxModFileBytes)
        return fail(std::string(kNotOfficialFile));
    const auto sha1 = file->hashes.find("sha1");
    if (sha1 == file->hashes.end()) return fail(std::string(kNoSha1));
    if (!base::is_ascii_hex(sha1->second, kSha1HexDigits)) return fail(std::string(kBadSha1));
    const auto sha512 = file->hashes.find("sha512");
    if (sha512 != file->hashes.end() && !base::is_ascii_hex(sha512->second, kSha512HexDigits))
        return fail(std::string(kBadSha512));
    return file;
}

bool version_fits_environment(const Version& version, std::string_view project_id,
                              const instances::Instance& instance) {
    return version.project_id == project_id && contains(version.game_versions, instance.version) &&
           contains(version.loaders, instance.loader) && validate_modrinth_id(version.id) &&
           is_known_release_type(version.version_type);
}

bool is_known_release_type(std::string_view version_type) {
    return version_type == "release" || version_type == "beta" || version_type == "alpha";
}

}  // namespace varuno::catalog
