/*
 * Builds catalog versions in memory and passes them to select_catalog_pack_file, with each outcome
 * reduced to a filename or an error sentence. The first rows settle which file is picked when a
 * version has several. The later ones change a single field of an acceptable file, to test its
 * address, size and SHA-512.
 */
#include "mods/packs/catalog/pack_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varuno::mods::packs {
namespace {

catalog::File pack(std::string name, bool primary = true) {
    return catalog::File{"https://cdn.modrinth.com/data/p1/versions/v1/" + name,
                         name,
                         1024,
                         {{"sha1", std::string(40, 'a')}, {"sha512", std::string(128, 'b')}},
                         primary};
}

std::string choice(std::vector<catalog::File> files) {
    catalog::Version v;
    v.files = std::move(files);
    auto file = select_catalog_pack_file(catalog::CatalogSite{}, v);
    return file ? (*file)->filename : file.error().message;
}

TEST(CatalogPackFile, ChoiceTable) {
    // Starts from a primary file that would be accepted and changes it in place, so the change
    // alone explains a refusal.
    const auto with = [](auto change) {
        catalog::File f = pack("pack.mrpack");
        change(f);
        return std::vector<catalog::File>{f};
    };
    const std::string kPlace = "공식 CDN의 16 MiB 이하 모드 구성형 팩만 지원합니다.";
    struct Case {
        std::string what;
        std::vector<catalog::File> files;
        std::string expected;
    };
    // The suffix is matched in lower case, and the primary flag only decides between .mrpack
    // files: a primary jar loses to a second file that has the suffix. The size limit is
    // inclusive, as 16 x 1,048,576 is 16,777,216.
    const std::vector<Case> cases = {
        {"primary jar, second mrpack", {pack("a.jar"), pack("b.mrpack", false)}, "b.mrpack"},
        {"primary mrpack after a plain one",
         {pack("a.mrpack", false), pack("b.mrpack")},
         "b.mrpack"},
        {"upper-case suffix", {pack("a.MRPACK")}, "이 버전에는 .mrpack 파일이 없습니다."},
        {"only zips", {pack("a.zip")}, "이 버전에는 .mrpack 파일이 없습니다."},
        {"off the allow-list", with([](auto& f) { f.url = "https://example.com/data/p.mrpack"; }),
         "허용되지 않은 다운로드 주소입니다."},
        {"outside /data/", with([](auto& f) { f.url = "https://cdn.modrinth.com/x/p.mrpack"; }),
         kPlace},
        {"exactly 16 MiB", with([](auto& f) { f.size = 16'777'216; }), "pack.mrpack"},
        {"one byte more", with([](auto& f) { f.size = 16'777'217; }), kPlace},
        {"empty", with([](auto& f) { f.size = 0; }), kPlace},
        {"no sha512", with([](auto& f) { f.hashes.erase("sha512"); }),
         "모드팩 SHA-512가 없습니다."},
        {"upper-case sha512", with([](auto& f) { f.hashes["sha512"] = std::string(128, 'B'); }),
         "pack.mrpack"},
        {"short sha512", with([](auto& f) { f.hashes["sha512"] = std::string(127, 'b'); }),
         "모드팩 SHA-512가 잘못되었습니다."},
        {"not hex", with([](auto& f) { f.hashes["sha512"] = std::string(127, 'b') + "x"; }),
         "모드팩 SHA-512가 잘못되었습니다."},
    };
    for (const Case& c : cases) EXPECT_EQ(choice(c.files), c.expected) << c.what;
}

}  // namespace
}  // namespace varuno::mods::packs
