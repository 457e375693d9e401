#pragma once
// The client and the requests of the signed update files.

#include <array>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/http.hpp"

namespace varuno::updates {

// The release site and its two asset hosts: the only places a package request is redirected to.
inline constexpr std::array<std::string_view, 3> kReleaseAssetHosts = {
    "github.com", "objects.githubusercontent.com", "release-assets.githubusercontent.com"};
inline constexpr std::size_t kPackageRedirects = 3;

// Whether a package request may be redirected to `target`.
bool release_asset_address(std::string_view target);
platform::RedirectRule package_redirect_rule();
// A new client for one preview or download.
Result<platform::HttpClientPtr> package_http_client(const platform::HttpOptions& options);

// The whole body of a 200 answer, refused past `cap` bytes as soon as it is announced or read.
Result<std::string> fetch_signed_file(platform::HttpClient& client, std::string_view address,
                                      std::size_t cap);

}  // namespace varuno::updates
