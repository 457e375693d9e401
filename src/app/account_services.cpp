#include "app/account_services.hpp"

#include "app/core.hpp"

namespace varuno::app {

accounts::AccountServices account_services(Core& core) {
    return {core.storage,
            core.secrets,
            core.oauth_client_id,
            core.http_options,
            accounts::official_endpoints(),
            core.account_lock};
}

Result<accounts::RefreshedAccount> refresh_account_token(Core& core, std::string_view account_id) {
    return accounts::refresh_account_token(account_services(core), account_id);
}

}  // namespace varuno::app
