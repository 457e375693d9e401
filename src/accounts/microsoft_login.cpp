#include "accounts/microsoft_login.hpp"

#include <fmt/format.h>

#include "accounts/accounts.hpp"
#include "accounts/client_id.hpp"
#include "accounts/oauth.hpp"
#include "accounts/redirect_listener.hpp"
#include "accounts/service_reply.hpp"
#include "storage/store.hpp"

namespace varuno::accounts {

namespace {

constexpr std::string_view kExchangeLabel = "Microsoft 인증";

// Steps after the redirect, up to the stored records.
Result<storage::Account> finish_sign_in(const AccountServices& s, std::string_view code,
                                        std::string_view redirect_uri, std::string_view verifier) {
    VARUNO_TRY(client, auth_http_client(s.http));
    VARUNO_TRY(token, request_token(*client,
                                    {{"client_id", s.client_id},
                                     {"grant_type", "authorization_code"},
                                     {"code", std::string(code)},
                                     {"redirect_uri", std::string(redirect_uri)},
                                     {"code_verifier", std::string(verifier)},
                                     {"scope", std::string(kOAuthScope)}},
                                    kExchangeLabel));
    VARUNO_TRY(signed_in, sign_in_chain(*client, token.access_token, s.endpoints));
    signed_in.access_token.clear();  // the launch and the skin upload refresh their own
    if (!token.refresh_token) return fail(std::string(kNoRefreshToken));

    const auto& account = signed_in.account;
    std::lock_guard hold(*s.account_lock);
    // Whether an item is there already: only a credential this sign-in created is taken back.
    VARUNO_TRY(earlier, s.secrets.read(kCredentialService, account.id));
    if (!store_credential(s.secrets, account.id, s.client_id, *token.refresh_token,
                          take_back_unless_wanted(s.paths, account.id, s.account_lock)))
        return fail(std::string(kSecretNotSaved));
    if (auto stored = storage::upsert_account(s.paths, account); !stored) {
        if (!earlier) (void)s.secrets.remove(kCredentialService, account.id);
        return std::unexpected(std::move(stored).error());
    }
    if (signed_in.skin_url) (void)storage::put_setting(s.paths, skin_url_key(account.id), *signed_in.skin_url);
    return account;
}

}  // namespace

std::string authorization_url(std::string_view client_id, std::string_view redirect_uri,
                              std::string_view challenge, std::string_view state) {
    return authorize_endpoint() + "?" +
           form_encode({{"client_id", std::string(client_id)},
                        {"response_type", "code"},
                        {"redirect_uri", std::string(redirect_uri)},
                        {"scope", std::string(kOAuthScope)},
                        {"code_challenge", std::string(challenge)},
                        {"code_challenge_method", "S256"},
                        {"state", std::string(state)},
                        {"prompt", "select_account"}});
}

std::string credential_secret(std::string_view client_id, std::string_view refresh_token) {
    std::string json;
    record::write(Credential{std::string(client_id), std::string(refresh_token)}, json);
    return json;
}

Status store_credential(const platform::SecretStore& secrets, std::string_view account_id,
                        std::string_view client_id, std::string_view refresh_token,
                        platform::LateLanding late) {
    return secrets.write(kCredentialService, account_id,
                         credential_secret(client_id, refresh_token), std::move(late));
}

Result<storage::Account> microsoft_sign_in(const AccountServices& s,
                                           const std::function<Status(const std::string& url)>& open_browser,
                                           base::Clock& clock) {
    if (!client_id_configured(s.client_id)) return fail(std::string(kSignInNotConfigured));
    // The refresh token is kept only there: without a store the web sign-in would be for nothing.
    VARUNO_CHECK(s.secrets.reachable());
    VARUNO_TRY(listener, LoginListener::bind_loopback());
    const std::string redirect_uri = fmt::format("http://localhost:{}", listener->port());
    const std::string verifier = random_token();
    const std::string state = random_token();
    const std::string url = authorization_url(s.client_id, redirect_uri, pkce_challenge(verifier), state);

    // Measured from the opening of the browser (taken as it starts, so the limit is fixed once
    // the browser has the address).
    const auto deadline = clock.now() + kBrowserWaitLimit;
    if (!open_browser(url)) return fail(std::string(kBrowserUnavailable));
    VARUNO_TRY(redirect, accept_login_redirect(*listener, state, clock, deadline));
    listener.reset();
    if (!redirect) return fail(std::string(kBrowserTimedOut));

    auto outcome = finish_sign_in(s, redirect->code, redirect_uri, verifier);
    (void)write_login_response(*redirect->connection, outcome.has_value(), clock, kResultPageLimit);
    return outcome;
}

}  // namespace varuno::accounts
