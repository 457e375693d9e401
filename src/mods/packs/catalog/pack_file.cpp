#include "mods/packs/catalog/pack_file.hpp"

#include "base/ascii.hpp"
#include "catalog/file_choice.hpp"

namespace varuno::mods::packs {

namespace {

constexpr std::string_view kNoPackFile = "이 버전에는 .mrpack 파일이 없습니다.";
constexpr std::string_view kNotOfficialPack = "공식 CDN의 16 MiB 이하 모드 구성형 팩만 지원합니다.";
constexpr std::string_view kNoSha512 = "모드팩 SHA-512가 없습니다.";
constexpr std::string_view kBadSha512 = "모드팩 SHA-512가 잘못되었습니다.";

}  // namespace

Result<const catalog::File*> select_catalog_pack_file(const catalog::CatalogSite& site,
                                                      const catalog::Version& version) {
    const catalog::File* chosen = catalog::first_file_ending(version.files, ".mrpack");
    if (!chosen) return fail(std::string(kNoPackFile));
    VARUNO_TRY(url, catalog::check_catalog_download(chosen->url));
    if (!catalog::is_cdn_data(site, url) || chosen->size == 0 ||
        chosen->size > kMaxCatalogPackBytes)
        return fail(std::string(kNotOfficialPack));
    const auto sha512 = chosen->hashes.find("sha512");
    if (sha512 == chosen->hashes.end()) return fail(std::string(kNoSha512));
    if (!base::is_ascii_hex(sha512->second, catalog::kSha512HexDigits))
        return fail(std::string(kBadSha512));
    return chosen;
}

}  // namespace varuno::mods::packs
