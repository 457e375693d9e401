#include "mods/version_jar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "catalog/file_choice.hpp"
#include "mods/mod_file_name.hpp"

namespace varuno::mods {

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

Result<const catalog::File*> select_version_jar(const catalog::CatalogSite& site,
                                                const catalog::Version& version,
                                                const instances::Instance& instance) {
    if (!contains(version.game_versions, instance.version) ||
        !contains(version.loaders, instance.loader))
        return fail(fmt::format(fmt::runtime(kWrongEnvironment), version.project_id));
    const catalog::File* file = catalog::first_file_ending(version.files, ".jar");
    if (!file) return fail(std::string(kNoJar));
    VARUNO_CHECK(is_valid_mod_file_name(file->filename));
    VARUNO_TRY(url, catalog::check_catalog_download(file->url));
    if (!catalog::is_cdn_data(site, url) || file->size == 0 || file->size > kMaxModFileBytes)
        return fail(std::string(kNotOfficialFile));
    const auto sha1 = file->hashes.find("sha1");
    if (sha1 == file->hashes.end()) return fail(std::string(kNoSha1));
    if (!base::is_ascii_hex(sha1->second, catalog::kSha1HexDigits))
        return fail(std::string(kBadSha1));
    const auto sha512 = file->hashes.find("sha512");
    if (sha512 != file->hashes.end() &&
        !base::is_ascii_hex(sha512->second, catalog::kSha512HexDigits))
        return fail(std::string(kBadSha512));
    return file;
}

}  // namespace varuno::mods
