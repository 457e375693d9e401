#include "combinations/release_pairs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varuno::combinations {
namespace {

catalog::Version release(std::string id, std::vector<std::string> games,
                         std::vector<std::string> loaders, std::string type = "release",
                         std::string file = "mod.jar") {
    catalog::Version v;
    v.id = std::move(id);
    v.project_id = "p1";
    v.version_type = std::move(type);
    v.game_versions = std::move(games);
    v.loaders = std::move(loaders);
    v.files = {catalog::File{"https://cdn.modrinth.com/data/p1/versions/1/" + file,
                             file,
                             10,
                             {{"sha1", std::string(40, 'a')}},
                             true}};
    return v;
}

std::string written(const std::vector<ReleasePair>& pairs) {
    std::string out;
    for (const ReleasePair& p : pairs) out += p.game + "/" + p.loader + " ";
    return out;
}

TEST(ReleasePairs, PairingTable) {
    struct Case {
        std::string what;
        std::vector<catalog::Version> releases;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"only beta and alpha",
         {release("b", {"1.20.1"}, {"fabric"}, "beta"),
          release("a", {"1.20.1"}, {"fabric"}, "alpha")},
         ""},
        {"quilt ignored, fabric kept",
         {release("r", {"1.20.1"}, {"quilt", "fabric"})},
         "1.20.1/fabric "},
        {"only quilt", {release("r", {"1.20.1"}, {"quilt"})}, ""},
        {"snapshot first is ignored",
         {release("r", {"23w31a", "1.20.1", "1.20"}, {"forge", "fabric"})},
         "1.20/fabric 1.20/forge 1.20.1/fabric 1.20.1/forge "},
        {"no JAR: nothing for any loader",
         {release("r", {"1.20.1"}, {"fabric", "forge"}, "release", "m.zip")},
         ""},
        {"repeated pairs once, byte order",
         {release("r1", {"1.9.4", "1.10"}, {"neoforge"}), release("r2", {"1.10"}, {"neoforge"})},
         "1.10/neoforge 1.9.4/neoforge "},
        {"another project",
         {[] {
             auto v = release("r", {"1.20.1"}, {"fabric"});
             v.project_id = "p2";
             return v;
         }()},
         ""},
        {"bad release id", {release("r.1", {"1.20.1"}, {"fabric"})}, ""},
    };
    instances::Instance vanilla;
    vanilla.version = "1.8.9";
    vanilla.loader = "vanilla";
    for (const Case& c : cases) {
        auto pairs = pair_releases_with_instance(catalog::CatalogSite{}, "p1", c.releases, vanilla);
        ASSERT_TRUE(pairs) << c.what;
        EXPECT_EQ(written(*pairs), c.expected) << c.what;
    }
}

TEST(ReleasePairs, AtMost2048DistinctPairs) {
    // 683 game versions x 3 loaders = 2049 pairs; one version fewer is 2046, plus two repeats.
    std::vector<std::string> games;
    for (int i = 0; i < 683; ++i)
        games.push_back("1." + std::to_string(i / 10) + "." + std::to_string(i % 10));
    instances::Instance any;
    const std::vector<std::string> all = {"fabric", "forge", "neoforge"};

    auto fewer = games;
    fewer.pop_back();
    std::vector<catalog::Version> exact = {release("a", fewer, all),
                                           release("b", {"1.99.1", "1.99.2"}, {"fabric"}),
                                           release("c", {"1.99.1"}, {"fabric"})};
    auto answered = pair_releases_with_instance(catalog::CatalogSite{}, "p1", exact, any);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->size(), 2048u);

    auto over =
        pair_releases_with_instance(catalog::CatalogSite{}, "p1", {release("a", games, all)}, any);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "배포 환경이 너무 많아 비교할 수 없습니다.");
}

TEST(ReleasePairs, PlainReleaseVersionTable) {
    for (std::string_view yes : {"1.20", "1.20.1", "0.0.0", "999.999.999"})
        EXPECT_TRUE(is_plain_release_version(yes)) << yes;
    for (std::string_view no : {"1", "1.20.1.2", "1.20-pre1", "1.20.1-rc1", "23w31a", "1..1",
                                "1.1000", ".1.2", "", "1.2."})
        EXPECT_FALSE(is_plain_release_version(no)) << no;
}

}  // namespace
}  // namespace varuno::combinations
