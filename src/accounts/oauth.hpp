#pragma once
// The pieces of the identity platform's OAuth exchange that the sign-in and the refresh share:
// the client of every sign-in call, PKCE values and the token endpoint.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "platform/http.hpp"

namespace varuno::accounts {

inline constexpr std::chrono::seconds kAuthRequestTimeout{30};
inline constexpr std::string_view kOAuthScope = "XboxLive.signin offline_access";

// The token endpoint's answer; only these two members are read.
struct OAuthToken {
    std::string access_token;
    std::optional<std::string> refresh_token;

    static constexpr std::string_view record_name = "OAuthToken";
    static constexpr auto fields() {
        return std::make_tuple(record::field("access_token", &OAuthToken::access_token),
                               record::omit_none("refresh_token", &OAuthToken::refresh_token));
    }
};

// The client of every sign-in call: it follows no redirect. Its requests are made with
// `auth_request`: 30 seconds in all and no User-Agent.
Result<platform::HttpClientPtr> auth_http_client(const platform::HttpOptions& options);
platform::HttpRequest auth_request(platform::HttpMethod method, std::string url);

// 32 random bytes, base64url without padding (43 characters).
std::string random_token();
// base64url without padding of SHA-256 of the verifier's characters.
std::string pkce_challenge(std::string_view verifier);
std::string base64url(std::string_view bytes);

std::string authorize_endpoint();
std::string token_endpoint();

// POSTs the form to the token endpoint and reads the answer under `label`; `poll` as for
// xerr_message.
Result<OAuthToken> request_token(platform::HttpClient& client,
                                 const std::vector<std::pair<std::string, std::string>>& form,
                                 std::string_view label, const std::function<Status()>& poll = {});

}  // namespace varuno::accounts
