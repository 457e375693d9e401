#pragma once
// The account a game is launched under and a fresh game access token for it. Always the
// launcher's active account, whatever the instance names: an offline profile plays with the
// token "0" and no request; a Microsoft account's sign-in is refreshed from its stored
// credential. The token leaves only towards the command line and the output readers.

#include <optional>
#include <string>
#include <string_view>

#include "accounts/accounts.hpp"
#include "accounts/sign_in_chain.hpp"
#include "base/result.hpp"
#include "downloads/job_manager.hpp"
#include "storage/records.hpp"

namespace varuno::launch {

namespace message {
inline constexpr std::string_view account_step = "실행 계정 확인 중";
inline constexpr std::string_view no_active_account = accounts::kNoActiveAccount;
inline constexpr std::string_view signed_out_account = accounts::kSignedOutAccount;
}  // namespace message

struct LaunchIdentity {
    storage::Account account;  // for a Microsoft account, as the sign-in chain rebuilt it
    std::string access_token;
    std::optional<std::string> skin_url;
};

// Sets the job running in the phase "account", then chooses and checks the active account. No
// account to use (none active, a deleted one, a signed-out one) also marks the job's failure
// hint "select_account". Every request of the refresh obeys the job's pause and cancel. Nothing
// is undone on a later failure: a rotated refresh token and a rebuilt account row stay stored.
Result<LaunchIdentity> resolve_launch_identity(const accounts::AccountServices& services,
                                               downloads::JobManager& jobs, std::string_view job_id,
                                               const downloads::JobControl& control);

}  // namespace varuno::launch
