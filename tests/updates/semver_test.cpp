/*
 * Checks which texts parse_version takes as a version and how compare_versions orders them.
 */
#include "updates/semver.hpp"

#include <gtest/gtest.h>

namespace varuno::updates {
namespace {

// The whole text must fit, without blanks around it. A leading zero is refused in the numbers and
// in "-01", but allowed in build metadata such as "+build.007".
TEST(Semver, ReadsOnlyWholeVersions) {
    for (const char* good :
         {"0.3.0", "v1.2.3", "V1.2.3", "1.0.0-alpha.1", "1.0.0+build.007", "1.0.0-x-y.0+z"})
        EXPECT_TRUE(parse_version(good)) << good;
    for (const char* bad : {"", "v", "1.2", "1.2.3.4", "01.2.3", "1.2.3-01", "1.2.3-", "1.2.3+",
                            " 1.2.3", "1.2.3 ", "vv1.2.3", "1.2.3-a..b", "1.2.3-a_b"})
        EXPECT_FALSE(parse_version(bad)) << bad;
    EXPECT_EQ(parse_version("v1.2.3-rc.1+7")->text(), "1.2.3-rc.1+7");
}

// Compares each neighbouring pair in both directions. Numeric parts count as numbers, so beta.2 is
// below beta.11, and 1.0.0 ranks below 1.0.0+1.
TEST(Semver, OrdersByPrecedence) {
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                               "1.0.0+1",      "1.0.1",         "1.10.0",           "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto a = *parse_version(ascending[i]);
        auto b = *parse_version(ascending[i + 1]);
        EXPECT_LT(compare_versions(a, b), 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(compare_versions(b, a), 0);
    }
    EXPECT_EQ(compare_versions(*parse_version("v0.3.0"), *parse_version("0.3.0")), 0);
}

}  // namespace
}  // namespace varuno::updates
