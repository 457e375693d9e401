#include "accounts/oauth.hpp"

#include <fmt/format.h>

#include "accounts/service_reply.hpp"
#include "downloads/hosts.hpp"
#include "platform/base64.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"

namespace varuno::accounts {

namespace {
constexpr std::size_t kRandomTokenBytes = 32;
}

Result<platform::HttpClientPtr> auth_http_client(const platform::HttpOptions& options) {
    return platform::HttpClient::create(platform::RedirectRule{}, options);
}

platform::HttpRequest auth_request(platform::HttpMethod method, std::string url) {
    platform::HttpRequest r;
    r.method = method;
    r.url = std::move(url);
    r.timeout = std::chrono::milliseconds(kAuthRequestTimeout);
    r.user_agent = false;
    return r;
}

std::string base64url(std::string_view bytes) {
    std::string out = platform::base64_encode(bytes);
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return out;
}

std::string random_token() { return base64url(platform::random_bytes(kRandomTokenBytes)); }

std::string pkce_challenge(std::string_view verifier) {
    platform::Hasher hasher(platform::HashKind::sha256);
    hasher.update(verifier);
    const auto digest = hasher.finish();
    return base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string authorize_endpoint() {
    return fmt::format("https://{}/consumers/oauth2/v2.0/authorize", downloads::kSignInHosts.identity);
}

std::string token_endpoint() {
    return fmt::format("https://{}/consumers/oauth2/v2.0/token", downloads::kSignInHosts.identity);
}

Result<OAuthToken> request_token(platform::HttpClient& client,
                                 const std::vector<std::pair<std::string, std::string>>& form,
                                 std::string_view label, const std::function<Status()>& poll) {
    auto request = auth_request(platform::HttpMethod::post, token_endpoint());
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = form_encode(form);
    VARUNO_TRY(body, read_service_body(client, request, label, poll));
    return record::read<OAuthToken>(body);
}

}  // namespace varuno::accounts
