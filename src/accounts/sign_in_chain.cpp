#include "accounts/sign_in_chain.hpp"

#include <fmt/format.h>

#include <variant>

#include "accounts/accounts.hpp"
#include "accounts/oauth.hpp"
#include "accounts/service_reply.hpp"
#include "base/uuid.hpp"
#include "downloads/hosts.hpp"
#include "platform/url.hpp"

namespace varuno::accounts {

namespace {

constexpr std::string_view kNoMicrosoftToken = "Microsoft 인증 토큰이 없습니다. 다시 로그인해 주세요.";
constexpr std::string_view kNoXboxToken = "Xbox 토큰 누락";
constexpr std::string_view kNoUserHash = "Xbox 사용자 정보 누락";
constexpr std::string_view kHashMismatch =
    "Xbox 인증 단계의 사용자 정보가 일치하지 않습니다. 다시 로그인해 주세요.";
constexpr std::string_view kNoXstsToken = "XSTS 토큰 누락";
constexpr std::string_view kNoGameToken = "Minecraft 토큰 누락";
constexpr std::string_view kNoProfileId = "프로필 ID 누락";
constexpr std::string_view kNoProfileName = "프로필 이름 누락";
constexpr std::string_view kNotOfficialSkin = "공식 스킨 주소가 아닙니다.";

constexpr std::string_view kUserLabel = "Xbox 로그인";
constexpr std::string_view kXstsLabel = "Xbox XSTS 인증 (가족·연령·Xbox 프로필 설정 확인)";
constexpr std::string_view kGameLabel = "Minecraft 인증 (앱의 API 접근 승인 상태 확인)";
constexpr std::string_view kProfileLabel = "Minecraft 프로필 조회";

using Json = nlohmann::json;

// The string member at a path of keys and indexes, or none.
const std::string* string_at(const Json& doc, std::initializer_list<std::variant<const char*, std::size_t>> path) {
    const Json* at = &doc;
    for (const auto& step : path) {
        if (const auto* key = std::get_if<const char*>(&step)) {
            if (!at->is_object()) return nullptr;
            auto it = at->find(*key);
            if (it == at->end()) return nullptr;
            at = &*it;
        } else {
            const auto index = std::get<std::size_t>(step);
            if (!at->is_array() || at->size() <= index) return nullptr;
            at = &(*at)[index];
        }
    }
    return at->is_string() ? at->get_ptr<const std::string*>() : nullptr;
}

const std::string* user_hash(const Json& doc) {
    return string_at(doc, {"DisplayClaims", "xui", std::size_t{0}, "uhs"});
}

platform::HttpRequest xbox_post(const std::string& url, const nlohmann::ordered_json& body) {
    auto r = auth_request(platform::HttpMethod::post, url);
    r.headers = {{"Content-Type", "application/json"}, {"x-xbl-contract-version", "1"}, {"Accept", "application/json"}};
    r.body = body.dump();
    return r;
}

std::optional<std::string> active_skin(const Json& profile, std::string_view texture_host) {
    auto skins = profile.find("skins");
    if (skins == profile.end() || !skins->is_array()) return std::nullopt;
    for (const auto& skin : *skins) {
        if (!skin.is_object()) continue;
        auto state = skin.find("state");
        if (state == skin.end() || *state != "ACTIVE") continue;
        const std::string* url = string_at(skin, {"url"});
        if (url && check_skin_url(*url, texture_host)) return *url;
        return std::nullopt;
    }
    return std::nullopt;
}

// The parser drops a port equal to the scheme's default; written at all, it is refused.
bool names_a_port(std::string_view url) {
    const auto start = url.find("://");
    if (start == std::string_view::npos) return false;
    std::string_view authority = url.substr(start + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    authority = authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
    return authority.find(':', authority.rfind(']') == std::string_view::npos ? 0 : authority.rfind(']')) !=
           std::string_view::npos;
}

}  // namespace

SignInEndpoints official_endpoints() {
    const auto& h = downloads::kSignInHosts;
    return SignInEndpoints{
        fmt::format("https://{}/user/authenticate", h.xbox_user),
        fmt::format("https://{}/xsts/authorize", h.xsts),
        fmt::format("https://{}/authentication/login_with_xbox", h.game_services),
        fmt::format("https://{}/minecraft/profile", h.game_services),
        std::string(h.xbox_user),
        fmt::format("http://{}", h.xbox_domain),
        fmt::format("rp://{}/", h.game_services),
        std::string(h.textures),
    };
}

Result<SignInResult> sign_in_chain(platform::HttpClient& client, std::string_view microsoft_token,
                                   const SignInEndpoints& endpoints,
                                   const std::function<Status()>& poll) {
    if (microsoft_token.empty()) return fail(std::string(kNoMicrosoftToken));

    nlohmann::ordered_json user_body;
    user_body["Properties"] = {{"AuthMethod", "RPS"},
                               {"SiteName", endpoints.site_name},
                               {"RpsTicket", "d=" + std::string(microsoft_token)}};
    user_body["RelyingParty"] = endpoints.xbox_relying_party;
    user_body["TokenType"] = "JWT";
    VARUNO_TRY(user, xerr_message(client, xbox_post(endpoints.user_authenticate, user_body),
                                  kUserLabel, poll));
    const std::string* user_token = string_at(user, {"Token"});
    if (!user_token) return fail(std::string(kNoXboxToken));

    nlohmann::ordered_json xsts_body;
    xsts_body["Properties"] = {{"SandboxId", "RETAIL"}, {"UserTokens", {*user_token}}};
    xsts_body["RelyingParty"] = endpoints.game_relying_party;
    xsts_body["TokenType"] = "JWT";
    VARUNO_TRY(xsts, xerr_message(client, xbox_post(endpoints.xsts_authorize, xsts_body),
                                  kXstsLabel, poll));
    const std::string* hash = user_hash(xsts);
    if (!hash) return fail(std::string(kNoUserHash));
    const std::string* first_hash = user_hash(user);
    if (!first_hash || *first_hash != *hash || hash->empty()) return fail(std::string(kHashMismatch));
    const std::string* xsts_token = string_at(xsts, {"Token"});
    if (!xsts_token) return fail(std::string(kNoXstsToken));

    auto login = auth_request(platform::HttpMethod::post, endpoints.game_login);
    login.headers = {{"Content-Type", "application/json"}};
    login.body = nlohmann::ordered_json{{"identityToken", fmt::format("XBL3.0 x={};{}", *hash, *xsts_token)}}.dump();
    VARUNO_TRY(game, xerr_message(client, login, kGameLabel, poll));
    const std::string* game_token = string_at(game, {"access_token"});
    if (!game_token) return fail(std::string(kNoGameToken));

    auto profile_request = auth_request(platform::HttpMethod::get, endpoints.profile);
    profile_request.headers = {{"Authorization", "Bearer " + *game_token}};
    VARUNO_TRY(profile, xerr_message(client, profile_request, kProfileLabel, poll));
    const std::string* id = string_at(profile, {"id"});
    if (!id) return fail(std::string(kNoProfileId));
    VARUNO_CHECK(base::parse_uuid(*id));
    const std::string* name = string_at(profile, {"name"});
    if (!name) return fail(std::string(kNoProfileName));

    SignInResult result;
    result.account = storage::Account{std::string(kMicrosoftPrefix) + *id, *name, std::string(kMicrosoftKind), *id, false};
    result.access_token = *game_token;
    result.skin_url = active_skin(profile, endpoints.texture_host);
    return result;
}

Result<std::string> check_skin_url(std::string_view url, std::string_view texture_host) {
    VARUNO_TRY(parsed, platform::parse_url(url));
    if ((parsed.scheme != "http" && parsed.scheme != "https") || parsed.host != texture_host ||
        !parsed.user.empty() || !parsed.password.empty() || parsed.port || names_a_port(url) ||
        !parsed.path.starts_with("/texture/"))
        return fail(std::string(kNotOfficialSkin));
    return "https" + parsed.text.substr(parsed.scheme.size());
}

}  // namespace varuno::accounts
