#include "launch/launch_account.hpp"

#include <algorithm>

#include "accounts/accounts.hpp"
#include "accounts/token_refresh.hpp"
#include "downloads/job.hpp"
#include "downloads/checkpoints.hpp"
#include "launch/command_line.hpp"
#include "storage/store.hpp"

namespace varuno::launch {

Result<LaunchIdentity> resolve_launch_identity(const accounts::AccountServices& services,
                                               downloads::JobManager& jobs, std::string_view job_id,
                                               const downloads::JobControl& control) {
    jobs.set_job_running(job_id, downloads::phase::account, message::account_step);
    // An unset key reads as the empty text, which names no account.
    VARUNO_TRY(active, storage::get_setting(services.paths, storage::kActiveAccountKey));
    VARUNO_TRY(accounts, storage::list_accounts(services.paths));
    auto chosen = std::find_if(accounts.begin(), accounts.end(),
                               [&](const storage::Account& a) { return a.id == active; });
    if (chosen == accounts.end()) {
        jobs.mark_select_account_hint(job_id);
        return fail(std::string(message::no_active_account));
    }
    if (chosen->signed_out) {
        jobs.mark_select_account_hint(job_id);
        return fail(std::string(message::signed_out_account));
    }
    if (chosen->kind != accounts::kMicrosoftKind)
        return LaunchIdentity{std::move(*chosen), std::string(kOfflineAccessToken), std::nullopt};

    VARUNO_TRY(refreshed, accounts::refresh_account_token(services, chosen->id,
                                                          downloads::job_poll(&control)));
    return LaunchIdentity{std::move(refreshed.account), std::move(refreshed.access_token),
                          std::move(refreshed.skin_url)};
}

}  // namespace varuno::launch
