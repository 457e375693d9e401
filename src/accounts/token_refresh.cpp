#include "accounts/token_refresh.hpp"

#include <algorithm>
#include <mutex>

#include "accounts/accounts.hpp"
#include "accounts/client_id.hpp"
#include "accounts/microsoft_login.hpp"
#include "accounts/oauth.hpp"
#include "storage/store.hpp"

namespace varuno::accounts {

namespace {

constexpr std::string_view kRefreshLabel = "로그인 갱신";
// The row is still signed in but the keyring holds another credential: a sign-in came in between.
constexpr std::string_view kCredentialChanged = "credential_changed";

// Asked under the account lock before each write: the row must still be signed in and the
// credential still the one this refresh knows, or a sign-out or removal came in between.
Status still_signed_in(const AccountServices& s, std::string_view account_id,
                       std::string_view secret) {
    VARUNO_TRY(accounts, storage::list_accounts(s.paths));
    auto row = std::find_if(accounts.begin(), accounts.end(),
                            [&](const storage::Account& a) { return a.id == account_id; });
    if (row == accounts.end()) return fail(std::string(kNoActiveAccount));
    if (row->signed_out) return fail(std::string(kSignedOutAccount));
    VARUNO_TRY(stored, s.secrets.read(kCredentialService, account_id));
    if (!stored) return fail(std::string(kNoStoredCredential));
    if (*stored != secret)
        return fail(Failure(std::string(kNoStoredCredential), std::string(kCredentialChanged)));
    return {};
}

Result<RefreshedAccount> refresh_once(const AccountServices& s, std::string_view account_id,
                                      const std::function<Status()>& cancel_check) {
    // A locked or unreachable store reads like a missing item.
    auto secret = s.secrets.read(kCredentialService, account_id);
    if (!secret || !*secret) return fail(std::string(kNoStoredCredential));
    std::string known = std::move(**secret);
    VARUNO_TRY(credential, record::read<Credential>(known));
    if (!client_id_configured(s.client_id)) return fail(std::string(kSignInNotConfigured));
    if (credential.client_id != s.client_id) return fail(std::string(kClientIdChanged));

    VARUNO_TRY(client, auth_http_client(s.http));
    VARUNO_TRY(token, request_token(*client,
                                    {{"client_id", credential.client_id},
                                     {"grant_type", "refresh_token"},
                                     {"refresh_token", credential.refresh_token},
                                     {"scope", std::string(kOAuthScope)}},
                                    kRefreshLabel, cancel_check));
    if (token.refresh_token) {
        std::lock_guard hold(*s.account_lock);
        VARUNO_CHECK(still_signed_in(s, account_id, known));
        VARUNO_CHECK(
            store_credential(s.secrets, account_id, credential.client_id, *token.refresh_token,
                             take_back_unless_wanted(s.paths, account_id, s.account_lock)));
        known = credential_secret(credential.client_id, *token.refresh_token);
    }
    // The answer redeemed the old token: a cancel waits until the new one is stored.
    if (cancel_check) VARUNO_CHECK(cancel_check());

    VARUNO_TRY(signed_in, sign_in_chain(*client, token.access_token, s.endpoints, cancel_check));
    if (signed_in.account.id != account_id) return fail(std::string(kAccountMismatch));
    {
        std::lock_guard hold(*s.account_lock);
        VARUNO_CHECK(still_signed_in(s, account_id, known));
        VARUNO_CHECK(storage::upsert_account(s.paths, signed_in.account));
        if (signed_in.skin_url)
            (void)storage::put_setting(s.paths, skin_url_key(account_id), *signed_in.skin_url);
    }
    return RefreshedAccount{std::move(signed_in.access_token), std::move(signed_in.account),
                            std::move(signed_in.skin_url)};
}

}  // namespace

Result<RefreshedAccount> refresh_account_token(const AccountServices& s,
                                               std::string_view account_id,
                                               const std::function<Status()>& cancel_check) {
    auto refreshed = refresh_once(s, account_id, cancel_check);
    // Signed in again while this one waited: the newer credential is tried, once.
    if (!refreshed && refreshed.error().code == kCredentialChanged)
        refreshed = refresh_once(s, account_id, cancel_check);
    // The marker is this road's own: callers never see it.
    if (!refreshed && refreshed.error().code == kCredentialChanged) refreshed.error().code.clear();
    return refreshed;
}

}  // namespace varuno::accounts
