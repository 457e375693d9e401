#include "fakes/fake_sign_in.hpp"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "accounts/oauth.hpp"
#include "accounts/service_reply.hpp"
#include "platform/base64.hpp"
#include "platform/http.hpp"

namespace varuno::fakes {

namespace {

using Json = nlohmann::json;

FakeReply json_reply(int status, const Json& body) { return {status, {}, body.dump(), "application/json"}; }

std::string value_of(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name) {
    for (const auto& [n, v] : pairs)
        if (n == name) return v;
    return {};
}

const Json kInvalidGrant = {{"error", "invalid_grant"}};

}  // namespace

struct FakeSignIn::State {
    std::mutex mutex;
    std::string client_id;
    Script script;
    int serial = 0;
    struct Grant {
        std::string challenge, redirect_uri;
    };
    std::map<std::string, Grant> codes;           // authorization code -> what it was issued for
    std::map<std::string, std::string> refresh;   // live refresh token -> profile id
    std::vector<std::string> issued;
    std::set<std::string> access_tokens;
    std::string access_profile;                   // profile of the latest access token

    std::string game_token() const {
        std::string token = "mc-token-" + access_profile;
        // Characters a real token carries, so no run of one letter stands for it.
        constexpr std::string_view kPadding = "abcdefghijklmnopqrstuvwxyz0123456789-_.";
        for (std::size_t i = 0; token.size() < script.game_token_length; ++i) token += kPadding[i % kPadding.size()];
        return token;
    }

    std::optional<FakeReply> replaced(const std::string& url) {
        auto it = script.replies.find(url);
        if (it == script.replies.end()) return std::nullopt;
        return it->second;
    }

    FakeReply tokens(const std::string& profile_id) {
        const int n = ++serial;
        Json body = {{"access_token", "ms-access-" + std::to_string(n)}, {"token_type", "Bearer"}};
        access_tokens.insert(body["access_token"]);
        access_profile = profile_id;
        if (script.refresh_tokens) {
            const std::string token = "refresh-secret-" + std::to_string(n);
            refresh[token] = profile_id;
            issued.push_back(token);
            body["refresh_token"] = token;
        }
        return json_reply(200, body);
    }

    FakeReply authorize(const FakeRequest& req) {
        const auto q = accounts::form_decode(req.query);
        const std::string redirect_uri = value_of(q, "redirect_uri");
        if (value_of(q, "client_id") != client_id || value_of(q, "response_type") != "code" ||
            value_of(q, "code_challenge_method") != "S256" || value_of(q, "scope") != accounts::kOAuthScope)
            return {400, {}, "bad authorization request", "text/plain"};
        std::string query;
        if (script.redirect_query) {
            query = *script.redirect_query + "&state=" + value_of(q, "state");
        } else {
            const std::string code = "code-" + std::to_string(++serial);
            codes[code] = {value_of(q, "code_challenge"), redirect_uri};
            query = "code=" + code + "&state=" + value_of(q, "state");
        }
        return {302, {{"Location", redirect_uri + "/?" + query}}, "", "text/plain"};
    }

    FakeReply token(const FakeRequest& req) {
        const auto form = accounts::form_decode(req.body);
        const std::string grant = value_of(form, "grant_type");
        if (value_of(form, "client_id") != client_id || value_of(form, "scope") != accounts::kOAuthScope)
            return json_reply(400, {{"error", "invalid_client"}});
        if (grant == "authorization_code") {
            auto it = codes.find(value_of(form, "code"));
            if (it == codes.end() || it->second.redirect_uri != value_of(form, "redirect_uri") ||
                accounts::pkce_challenge(value_of(form, "code_verifier")) != it->second.challenge)
                return json_reply(400, kInvalidGrant);
            codes.erase(it);
            return tokens(script.profile_id);
        }
        if (grant == "refresh_token") {
            auto it = refresh.find(value_of(form, "refresh_token"));
            if (it == refresh.end()) return json_reply(400, kInvalidGrant);
            const std::string profile = it->second;
            refresh.erase(it);
            return tokens(profile);
        }
        return json_reply(400, {{"error", "unsupported_grant_type"}});
    }

    FakeReply xbox(const FakeRequest& req) {
        auto body = Json::parse(req.body, nullptr, false);
        const std::string ticket = body.value("/Properties/RpsTicket"_json_pointer, "");
        if (!ticket.starts_with("d=") || !access_tokens.contains(ticket.substr(2)) ||
            req.header("x-xbl-contract-version") != "1")
            return json_reply(401, Json::object());
        return json_reply(200, {{"Token", "xbl-token"}, {"DisplayClaims", {{"xui", {{{"uhs", "uhs-1"}}}}}}});
    }

    FakeReply xsts(const FakeRequest& req) {
        auto body = Json::parse(req.body, nullptr, false);
        if (body.value("/Properties/UserTokens/0"_json_pointer, "") != "xbl-token")
            return json_reply(401, Json::object());
        return json_reply(200, {{"Token", "xsts-token"}, {"DisplayClaims", {{"xui", {{{"uhs", "uhs-1"}}}}}}});
    }

    FakeReply login(const FakeRequest& req) {
        auto body = Json::parse(req.body, nullptr, false);
        if (body.value("identityToken", "") != "XBL3.0 x=uhs-1;xsts-token") return json_reply(401, Json::object());
        return json_reply(200, {{"access_token", game_token()}, {"expires_in", 86400}});
    }

    FakeReply upload(const FakeRequest& req) {
        if (script.on_upload) script.on_upload();
        if (req.header("Authorization") != "Bearer " + game_token()) return json_reply(401, Json::object());
        return json_reply(script.upload_status, {{"id", access_profile}});
    }

    FakeReply profile(const FakeRequest& req) {
        if (req.header("Authorization") != "Bearer " + game_token()) return json_reply(401, Json::object());
        Json body = {{"id", access_profile}, {"name", script.name}, {"skins", Json::array()}};
        if (script.skin_url) body["skins"].push_back({{"state", "ACTIVE"}, {"url", *script.skin_url}});
        return json_reply(200, body);
    }
};

FakeSignIn::FakeSignIn(FakeHttps& https, std::string client_id) : state_(std::make_shared<State>()) {
    state_->client_id = std::move(client_id);
    const auto route = [&](const std::string& url, FakeReply (State::*answer)(const FakeRequest&)) {
        https.handle(url, [state = state_, url, answer](const FakeRequest& req) {
            std::function<void(const std::string&)> arrived;
            {
                std::lock_guard lock(state->mutex);
                arrived = state->script.on_request;
            }
            if (arrived) arrived(url);
            std::lock_guard lock(state->mutex);
            if (auto reply = state->replaced(url)) return *reply;
            return ((*state).*answer)(req);
        });
    };
    route(kAuthorizeUrl, &State::authorize);
    route(kTokenUrl, &State::token);
    route(kXboxUrl, &State::xbox);
    route(kXstsUrl, &State::xsts);
    route(kGameLoginUrl, &State::login);
    route(kProfileUrl, &State::profile);
    route(kSkinUploadUrl, &State::upload);
}

void serve_session_profile(FakeHttps& https, const std::string& profile_id, const std::string& skin_url,
                           const std::string& before) {
    const Json textures = {{"textures", {{"SKIN", {{"url", skin_url}}}}}};
    Json properties = Json::parse(before);
    properties.push_back({{"name", "textures"}, {"value", platform::base64_encode(textures.dump())}});
    https.serve(kSessionProfileUrl + profile_id, Json{{"id", profile_id}, {"properties", properties}}.dump());
}

void FakeSignIn::script(const std::function<void(Script&)>& change) {
    std::lock_guard lock(state_->mutex);
    change(state_->script);
}

std::vector<std::string> FakeSignIn::refresh_tokens() const {
    std::lock_guard lock(state_->mutex);
    return state_->issued;
}

void FakeSignIn::grant_refresh_token(const std::string& token, const std::string& profile_id) {
    std::lock_guard lock(state_->mutex);
    state_->refresh[token] = profile_id;
}

std::string FakeSignIn::issue_access_token() {
    std::lock_guard lock(state_->mutex);
    const std::string token = "ms-access-seed-" + std::to_string(++state_->serial);
    state_->access_tokens.insert(token);
    state_->access_profile = state_->script.profile_id;
    return token;
}

std::string FakeSignIn::game_token() const {
    std::lock_guard lock(state_->mutex);
    return state_->game_token();
}

std::function<Status(const std::string& url)> FakeBrowser::opener() {
    return [this](const std::string& url) -> Status {
        std::lock_guard lock(mutex_);
        if (unavailable) return fail("no browser");
        opened_.push_back(url);
        if (!abandon) threads_.emplace_back([this, url] { follow(url); });
        return {};
    };
}

void FakeBrowser::follow(std::string url) {
    auto client = platform::HttpClient::create(platform::RedirectRule{}, options_);
    if (!client) return;
    auto authorized = (*client)->fetch({platform::HttpMethod::get, url}, 1 << 20, "too large");
    if (!authorized || !authorized->header("location")) return;
    const std::string location(*authorized->header("location"));
    // The redirect goes to the plain-http loopback listener, which the launcher's own client
    // (https only) does not speak: a browser does.
    const auto path_start = location.find('/', std::string_view("http://").size());
    const std::string origin = location.substr(0, path_start);
    const std::string path = path_start == std::string::npos ? "/" : location.substr(path_start);
    httplib::Client local(origin);
    local.set_read_timeout(30, 0);
    if (favicon_first) {
        auto icon = local.Get("/favicon.ico");
        std::lock_guard lock(mutex_);
        favicon_status_ = icon ? icon->status : -1;
    }
    auto page = local.Get(path);
    std::lock_guard lock(mutex_);
    page_status_ = page ? page->status : -1;
    if (page) page_ = page->body;
}

void FakeBrowser::join() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
}

std::vector<std::string> FakeBrowser::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

}  // namespace varuno::fakes
