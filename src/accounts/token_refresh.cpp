#include "accounts/token_refresh.hpp"

#include "accounts/accounts.hpp"
#include "accounts/client_id.hpp"
#include "accounts/microsoft_login.hpp"
#include "accounts/oauth.hpp"
#include "storage/store.hpp"

namespace varuno::accounts {

namespace {
constexpr std::string_view kRefreshLabel = "로그인 갱신";
}

Result<RefreshedAccount> refresh_account_token(const AccountServices& s, std::string_view account_id) {
    // A locked or unreachable store reads like a missing item.
    auto secret = s.secrets.read(kCredentialService, account_id);
    if (!secret || !*secret) return fail(std::string(kNoStoredCredential));
    VARUNO_TRY(credential, record::read<Credential>(**secret));
    if (!client_id_configured(s.client_id)) return fail(std::string(kSignInNotConfigured));
    if (credential.client_id != s.client_id) return fail(std::string(kClientIdChanged));

    VARUNO_TRY(client, auth_http_client(s.http));
    VARUNO_TRY(token, request_token(*client,
                                    {{"client_id", credential.client_id},
                                     {"grant_type", "refresh_token"},
                                     {"refresh_token", credential.refresh_token},
                                     {"scope", std::string(kOAuthScope)}},
                                    kRefreshLabel));
    if (token.refresh_token)
        VARUNO_CHECK(store_credential(s.secrets, account_id, credential.client_id, *token.refresh_token));

    VARUNO_TRY(signed_in, sign_in_chain(*client, token.access_token, s.endpoints));
    if (signed_in.account.id != account_id) return fail(std::string(kAccountMismatch));
    VARUNO_CHECK(storage::upsert_account(s.paths, signed_in.account));
    if (signed_in.skin_url) (void)storage::put_setting(s.paths, skin_url_key(account_id), *signed_in.skin_url);
    return RefreshedAccount{std::move(signed_in.access_token), std::move(signed_in.account),
                            std::move(signed_in.skin_url)};
}

}  // namespace varuno::accounts
