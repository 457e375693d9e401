#include "catalog/project_detail.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/catalog_release.hpp"

namespace varuno::catalog {
namespace {

Version release(std::string id, std::string published, std::vector<File> files) {
    return testing::fabric_release(std::move(id), "p1", std::move(files), std::move(published));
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

}  // namespace
}  // namespace varuno::catalog
