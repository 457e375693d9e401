#include "updates/packages.hpp"

#include <algorithm>

#include "platform/url.hpp"
#include "updates/semver.hpp"

namespace varuno::updates {

namespace {

constexpr const char* kNotReceived = "업데이트 안내 파일을 받지 못했습니다.";
constexpr const char* kNotPublished =
    "서명된 업데이트 파일이 아직 게시되지 않았거나 접근할 수 없습니다.";
constexpr const char* kTooLarge = "업데이트 안내 크기가 너무 큽니다.";

}  // namespace

bool release_asset_address(std::string_view target) {
    auto parsed = platform::parse_url(target);
    if (!parsed || parsed->scheme != "https" || parsed->port || !parsed->user.empty() ||
        !parsed->password.empty())
        return false;
    return std::ranges::find(kReleaseAssetHosts, parsed->host) != kReleaseAssetHosts.end();
}

platform::RedirectRule package_redirect_rule() {
    return {release_asset_address, kPackageRedirects};
}

Result<platform::HttpClientPtr> package_http_client(const platform::HttpOptions& options) {
    return platform::HttpClient::create(package_redirect_rule(), options);
}

Result<std::string> fetch_signed_file(platform::HttpClient& client, std::string_view address,
                                      std::size_t cap) {
    platform::HttpRequest request;
    request.url = std::string(address);
    request.user_agent = false;
    request.headers = {{"User-Agent", "Varuno/" + std::string(kCurrentVersion)}};
    request.connect_timeout = std::chrono::seconds(5);
    request.timeout = std::chrono::seconds(15);
    bool refused = false;
    auto refuse = [&refused](const char* sentence) -> Status {
        refused = true;
        return fail(sentence);
    };
    bool answered = false;
    std::string body;
    platform::HttpHandlers handlers;
    handlers.on_head = [&](const platform::HttpResponse& head) -> Status {
        answered = true;
        if (head.status != 200) return refuse(kNotPublished);
        if (auto length = head.content_length(); length && *length > cap) return refuse(kTooLarge);
        return {};
    };
    handlers.on_body = [&](std::string_view chunk) -> Status {
        if (body.size() + chunk.size() > cap) return refuse(kTooLarge);
        body.append(chunk);
        return {};
    };
    auto response = client.send(request, handlers);
    if (!response) {
        if (refused || answered) return std::unexpected(response.error());
        return fail(kNotReceived);
    }
    return body;
}

}  // namespace varuno::updates
