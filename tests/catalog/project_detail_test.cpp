#include "catalog/project_detail.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varuno::catalog {
namespace {

File cdn_file(std::string name, std::uint64_t size = 10) {
    return File{"https://cdn.modrinth.com/data/p1/versions/1/" + name,
                name,
                size,
                {{"sha1", std::string(40, 'a')}, {"sha512", std::string(128, 'b')}},
                true};
}

Version release(std::string id, std::string published, std::vector<File> files) {
    Version v;
    v.id = std::move(id);
    v.project_id = "p1";
    v.version_number = "1.0";
    v.version_type = "release";
    v.game_versions = {"1.20.1"};
    v.loaders = {"fabric"};
    v.date_published = std::move(published);
    v.files = std::move(files);
    return v;
}

instances::Instance fabric() {
    instances::Instance i;
    i.version = "1.20.1";
    i.loader = "fabric";
    return i;
}

std::string ids(std::vector<Version> versions, bool mods) {
    mods ? sort_mod_releases(versions) : sort_resource_releases(versions);
    std::string out;
    for (const Version& v : versions) out += v.id + " ";
    return out;
}

TEST(ProjectDetail, ReleaseOrder) {
    const std::vector<Version> listed = {
        release("c", "2024-01-01", {}), release("a", "2024-01-01", {}),
        release("z", "2024-02-01", {}), release("b", "2024-01-01", {})};
    EXPECT_EQ(ids(listed, true), "z a b c ");
    EXPECT_EQ(ids(listed, false), "z c a b ");
}

TEST(ProjectDetail, GalleryKeepsTheFirst24CdnImages) {
    std::vector<ProjectImage> gallery;
    gallery.push_back({"https://example.com/data/outside.png", "elsewhere"});
    gallery.push_back({"https://cdn.modrinth.com/other/x.png", std::nullopt});
    for (int i = 0; i < 30; ++i)
        gallery.push_back(
            {"HTTPS://CDN.MODRINTH.COM:443/data/p1/images/" + std::to_string(i) + ".png",
             "그림 " + std::to_string(i)});
    const std::vector<GalleryImage> kept = detail_gallery(CatalogSite{}, gallery);
    ASSERT_EQ(kept.size(), 24u);
    EXPECT_EQ(kept.front().url, "https://cdn.modrinth.com/data/p1/images/0.png");
    EXPECT_EQ(kept.front().title, "그림 0");
    EXPECT_EQ(kept.back().url, "https://cdn.modrinth.com/data/p1/images/23.png");
}

TEST(ProjectDetail, DependenciesAreDescribed) {
    EXPECT_EQ(describe_dependency({"v9", "P1", "required"}), "required · P1");
    EXPECT_EQ(describe_dependency({"v9", std::nullopt, "embedded"}), "embedded · v9");
    EXPECT_EQ(describe_dependency({std::nullopt, std::nullopt, "incompatible"}),
              "incompatible · 식별자 없음");
}

TEST(ProjectDetail, InstallableFileByKind) {
    Project project{"Title", "mod", "required", {"MIT"}, "<b>body</b>", {}};
    const std::vector<Version> versions = {release("jar", "2", {cdn_file("m.jar")}),
                                           release("pack", "1", {cdn_file("p.mrpack", 20)}),
                                           release("zip", "0", {cdn_file("r.zip", 30)})};
    const auto files = [](const Detail& d) {
        std::string out;
        for (const DetailVersion& v : d.versions) out += v.file_name.value_or("-") + " ";
        return out;
    };
    EXPECT_EQ(files(build_mod_detail(CatalogSite{}, project, versions, fabric(), "mod")),
              "m.jar - - ");
    EXPECT_EQ(files(build_mod_detail(CatalogSite{}, project, versions, fabric(), "modpack")),
              "- p.mrpack - ");
    project.client_side = "unsupported";
    EXPECT_EQ(files(build_mod_detail(CatalogSite{}, project, versions, fabric(), "mod")), "- - - ");
    EXPECT_EQ(files(build_mod_detail(CatalogSite{}, project, versions, fabric(), "modpack")),
              "- p.mrpack - ");
    const Detail resource = build_resource_detail(CatalogSite{}, project, versions, fabric());
    EXPECT_EQ(files(resource), "- - r.zip ");
    EXPECT_EQ(resource.loader, std::nullopt);
    EXPECT_EQ(resource.versions[2].bytes, 30u);
}

}  // namespace
}  // namespace varuno::catalog
