#include "app/project_details.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/catalog_release.hpp"

namespace varuno::app {
namespace {

using catalog::CatalogSite;
using catalog::Detail;
using catalog::DetailVersion;
using catalog::File;
using catalog::Project;
using catalog::Version;

File cdn_file(std::string name, std::uint64_t size = 10) {
    return File{"https://cdn.modrinth.com/data/p1/versions/1/" + name,
                name,
                size,
                {{"sha1", std::string(40, 'a')}, {"sha512", std::string(128, 'b')}},
                true};
}

Version release(std::string id, std::string published, std::vector<File> files) {
    return testing::fabric_release(std::move(id), "p1", std::move(files), std::move(published));
}

instances::Instance fabric() {
    return testing::instance_of("1.20.1", "fabric");
}

TEST(ProjectDetails, InstallableFileByKind) {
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
}  // namespace varuno::app
