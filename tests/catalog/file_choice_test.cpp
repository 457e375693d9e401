#include "catalog/file_choice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/catalog_release.hpp"

namespace varuno::catalog {
namespace {

using testing::instance_of;

Version version_of(std::vector<File> files) {
    return testing::fabric_release("v1", "AANobbMI", std::move(files));
}

TEST(FileChoice, VersionFitsEnvironmentTable) {
    const auto fabric = instance_of("1.20.1", "fabric");
    struct Case {
        std::string what;
        void (*change)(Version&);
        bool fits;
    };
    const std::vector<Case> cases = {
        {"as made", [](Version&) {}, true},
        {"beta", [](Version& v) { v.version_type = "beta"; }, true},
        {"alpha", [](Version& v) { v.version_type = "alpha"; }, true},
        {"another type word", [](Version& v) { v.version_type = "Release"; }, false},
        {"another project", [](Version& v) { v.project_id = "other"; }, false},
        {"game version in another case", [](Version& v) { v.game_versions = {"1.20.1-Pre1"}; },
         false},
        {"loader in another case", [](Version& v) { v.loaders = {"Fabric"}; }, false},
        {"id outside the rule", [](Version& v) { v.id = "v.1"; }, false},
    };
    for (const Case& c : cases) {
        Version v = version_of({});
        c.change(v);
        EXPECT_EQ(version_fits_environment(v, "AANobbMI", fabric), c.fits) << c.what;
    }
}

}  // namespace
}  // namespace varuno::catalog
