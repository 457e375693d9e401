/*
 * Runs lists of release files through check_resource_download and compares the outcome with a
 * table. Each outcome is reduced to one string, the chosen file's name or the refusal message, so
 * accepted and refused rows share one comparison. Rows start from a file that passes and change a
 * name, size, address or primary flag, which ties a failure to that change.
 */
#include "resources/resource_download.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varuno::resources {
namespace {

// The defaults pass the check: a small size, the CDN's address and no primary mark.
catalog::File zip(std::string name, bool primary = false) {
    return catalog::File{
        "https://cdn.modrinth.com/data/r1/versions/v1/" + name, name, 1024, {}, primary};
}

std::string choice(std::vector<catalog::File> files) {
    auto file = check_resource_download(catalog::CatalogSite{}, files);
    return file ? (*file)->filename : file.error().message;
}

TEST(ResourceDownload, ChoiceTable) {
    // Applies one change to a valid file and wraps it in a list, for properties that `zip` takes
    // no argument for.
    const auto with = [](auto change) {
        catalog::File f = zip("pack.zip");
        change(f);
        return std::vector<catalog::File>{f};
    };
    const std::string kPlace = "공식 CDN의 256 MiB 이하 ZIP 배포본만 지원합니다.";
    const std::string kName = "일반 ZIP 파일 이름을 사용해 주세요.";
    struct Case {
        std::string what;
        std::vector<catalog::File> files;
        std::string expected;
    };
    // The limits sit at their edges: 177 letters plus ".zip" make 181 bytes, and 256 * 1024 * 1024
    // is 268,435,456, which passes while one more is refused.
    const std::vector<Case> cases = {
        {"no primary: the first", {zip("first.zip"), zip("second.zip")}, "first.zip"},
        {"a later primary wins", {zip("first.zip"), zip("main.zip", true)}, "main.zip"},
        {"no files", {}, "배포 파일 없음"},
        {"upper-case suffix", {zip("Pack.ZIP")}, "Pack.ZIP"},
        {"not a zip", {zip("pack.jar")}, kName},
        {"device name", {zip("Nul.pack.zip")}, kName},
        {"COM2 is no device", {zip("COM2.zip")}, "COM2.zip"},
        {"hidden", {zip(".pack.zip")}, kName},
        {"a colon", {zip("a:b.zip")}, kName},
        {"181 bytes", {zip(std::string(177, 'a') + ".zip")}, kName},
        {"disabled", {zip("pack.zip.disabled")}, kPlace},
        {"empty", with([](auto& f) { f.size = 0; }), kPlace},
        {"exactly 256 MiB", with([](auto& f) { f.size = 268'435'456; }), "pack.zip"},
        {"one byte more", with([](auto& f) { f.size = 268'435'457; }), kPlace},
        {"off the allow-list", with([](auto& f) { f.url = "https://example.com/data/pack.zip"; }),
         "허용되지 않은 다운로드 주소입니다."},
        {"allowed host, not the CDN",
         with([](auto& f) { f.url = "https://libraries.minecraft.net/pack.zip"; }), kPlace},
        {"CDN outside /data/ is taken",
         with([](auto& f) { f.url = "https://cdn.modrinth.com/other/pack.zip"; }), "pack.zip"},
    };
    for (const Case& c : cases) EXPECT_EQ(choice(c.files), c.expected) << c.what;
}

}  // namespace
}  // namespace varuno::resources
