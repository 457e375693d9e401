#pragma once
// The accounts as Core hands them over: the services the sign-in, the refresh and the launch
// account work with, and the token refresh that launches and skin uploads run.

#include <string_view>

#include "accounts/token_refresh.hpp"
#include "base/result.hpp"

namespace varuno::app {

class Core;

// What the sign-in, the refresh and the launch account work with: Core's paths, store and client id.
accounts::AccountServices account_services(Core& core);

// A stored Microsoft account's refresh token redeemed for a fresh game-services token.
Result<accounts::RefreshedAccount> refresh_account_token(Core& core, std::string_view account_id);

}  // namespace varuno::app
