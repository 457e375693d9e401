/*
 * Checks the HTTP side of a package download: which addresses a redirect may lead to, and how
 * fetch_signed_file keeps to its size cap and reports failure. The client is built from the fake
 * host's options, so the fake comes first in each test that uses one. Requests then end at replies
 * the test has set up.
 */
#include "updates/packages.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_https.hpp"

namespace varuno::updates {
namespace {

// One sentence covers a missing file, a redirect too many and a redirect to a foreign host.
constexpr const char* kNotPublished =
    "서명된 업데이트 파일이 아직 게시되지 않았거나 접근할 수 없습니다.";
constexpr const char* kTooLarge = "업데이트 안내 크기가 너무 큽니다.";
const std::string kNotice =
    "https://github.com/varuno/varuno/releases/download/v0.4.0/Varuno-update.json";

// The host must match as a whole: api.github.com and github.com.evil.net are refused although both
// contain github.com. Another port, a user name or a scheme other than https is refused too, while
// upper and lower case in scheme and host make no difference.
TEST(PackageClient, RedirectsOnlyToTheReleaseHostsOverHttps) {
    for (const char* allowed :
         {"https://github.com/a", "https://objects.githubusercontent.com/x?y=1",
          "https://release-assets.githubusercontent.com/z", "HTTPS://GitHub.com/a"})
        EXPECT_TRUE(release_asset_address(allowed)) << allowed;
    for (const char* refused :
         {"http://github.com/a", "https://api.github.com/a", "https://github.com.evil.net/a",
          "https://github.com:8443/a", "https://user@github.com/a", "ftp://github.com/a",
          "not an address"})
        EXPECT_FALSE(release_asset_address(refused)) << refused;
    EXPECT_EQ(package_redirect_rule().max_followed, 3u);
}

// The cap is inclusive. "{}" has 2 bytes and passes with a cap of 2, but not with 1.
TEST(PackageClient, FetchesSignedFilesWithinTheirCap) {
    fakes::FakeHttps fake;
    auto client = *package_http_client(fake.client_options());
    fake.serve(kNotice, "{}");
    EXPECT_EQ(*fetch_signed_file(*client, kNotice, 2), "{}");
    EXPECT_EQ(fake.requests(kNotice).at(0).header("User-Agent"), "Varuno/0.3.0");
    EXPECT_EQ(fetch_signed_file(*client, kNotice, 1).error().message, kTooLarge);  // announced
    const std::string chunked = "https://github.com/varuno/varuno/releases/download/v0.4.0/chunked";
    // Without an announced length the bytes are counted as they come: 5 bytes exceed a cap of 4
    // and fit a cap of 5.
    fake.handle(chunked, [](const fakes::FakeRequest&) {
        return fakes::FakeReply{.body = std::string(5, 'x'), .chunked = true, .pieces = {2}};
    });
    EXPECT_EQ(fetch_signed_file(*client, chunked, 4).error().message, kTooLarge);  // read
    EXPECT_EQ(*fetch_signed_file(*client, chunked, 5), "xxxxx");
    EXPECT_EQ(fetch_signed_file(*client, kNotice + ".missing", 10).error().message, kNotPublished);
}

// r1 to r2, r3 and the asset makes three redirects and succeeds. Starting at r0 adds a fourth and
// fails.
TEST(PackageClient, FollowsAtMostThreeRedirectsToAssetHosts) {
    fakes::FakeHttps fake;
    auto client = *package_http_client(fake.client_options());
    const std::string asset = "https://objects.githubusercontent.com/asset";
    fake.serve(asset, "signed");
    fake.redirect("https://github.com/r1", "https://release-assets.githubusercontent.com/r2");
    fake.redirect("https://release-assets.githubusercontent.com/r2", "https://github.com/r3");
    fake.redirect("https://github.com/r3", asset);
    EXPECT_EQ(*fetch_signed_file(*client, "https://github.com/r1", 100), "signed");
    fake.redirect("https://github.com/r0", "https://github.com/r1");
    EXPECT_EQ(fetch_signed_file(*client, "https://github.com/r0", 100).error().message,
              kNotPublished);
    // The foreign host would answer properly, so the failure comes from the redirect rule. The
    // request count of 0 shows that the host was not even asked.
    fake.serve("https://outside.example.net/asset", "signed");
    fake.redirect("https://github.com/away", "https://outside.example.net/asset");
    EXPECT_EQ(fetch_signed_file(*client, "https://github.com/away", 100).error().message,
              kNotPublished);
    EXPECT_EQ(fake.request_count("https://outside.example.net/asset"), 0u);
}

}  // namespace
}  // namespace varuno::updates
