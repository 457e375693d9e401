#include "app/commands/account_commands.hpp"

#include <mutex>

#include "accounts/accounts.hpp"
#include "accounts/microsoft_login.hpp"
#include "accounts/token_refresh.hpp"
#include "app/account_services.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "downloads/job.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"

namespace varuno::app {

namespace {

Status refuse_if_guarded(const Core& core) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return {};
}

// The change lock of a command on the window's thread: tried, never waited for.
Result<std::unique_lock<std::mutex>> try_guard_lock(Core& core) {
    std::unique_lock lock(core.guard_lock, std::try_to_lock);
    if (!lock.owns_lock()) return fail(guard_busy_sentence(core));
    return lock;
}

// The guards, the change lock (waited for: these run on the blocking pool), the guards again.
template <class F>
Status under_guard_lock(Core& core, F&& work) {
    VARUNO_CHECK(refuse_if_guarded(core));
    std::lock_guard lock(core.guard_lock);
    VARUNO_CHECK(refuse_if_guarded(core));
    return work();
}

bool any_job_active(const Core& core) {
    for (const auto& job : core.downloads->list_jobs())
        if (downloads::is_active_status(job.status)) return true;
    return false;
}

}  // namespace

Result<storage::Account> create_offline_account_body(Core& core, std::string_view name, bool accepted) {
    VARUNO_TRY(lock, try_guard_lock(core));
    VARUNO_CHECK(refuse_if_guarded(core));
    VARUNO_TRY(account, accounts::make_offline_account(name, accepted));
    VARUNO_CHECK(storage::upsert_account(core.storage, account));
    return account;
}

Status switch_account_body(Core& core, std::string_view id) {
    VARUNO_CHECK(refuse_if_guarded(core));
    VARUNO_TRY(lock, try_guard_lock(core));
    VARUNO_CHECK(refuse_if_guarded(core));
    return accounts::switch_active_account(core.storage, id);
}

Status logout_account_body(Core& core, std::string_view id) {
    return under_guard_lock(core, [&]() -> Status {
        VARUNO_TRY(instances, instances::list_instances(core.storage));
        for (const auto& instance : instances)
            if (instance.account_id == id) VARUNO_CHECK(ensure_instance_changeable(core, instance.id));
        std::lock_guard account(*core.account_lock);
        return accounts::sign_out_account(core.storage, core.secrets, id);
    });
}

Status remove_account_body(Core& core, std::string_view id) {
    return under_guard_lock(core, [&]() -> Status {
        bool games = false;
        {
            std::lock_guard lock(core.running_games.mutex);
            games = !core.running_games.value.empty();
        }
        if (games || core.servers.any_server_active() || any_job_active(core))
            return fail(std::string(accounts::kRemoveWhileBusy));
        std::lock_guard account(*core.account_lock);
        return accounts::remove_account_record(core.storage, core.secrets, id);
    });
}

Result<storage::Account> microsoft_login_body(Core& core) {
    VARUNO_CHECK(refuse_if_guarded(core));
    // Waits on the blocking pool while another sign-in or a skin upload runs.
    auto permit = core.sign_in_lock->acquire();
    VARUNO_CHECK(refuse_if_guarded(core));
    return accounts::microsoft_sign_in(
        account_services(core), [&core](const std::string& url) { return core.open_url(url); },
        *core.clock);
}

void register_account_commands(Dispatcher& d) {
    d.add("create_offline_account", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(name, c.args.text("name"));
        VARUNO_TRY(accepted, c.args.flag("accepted"));
        VARUNO_TRY(account, create_offline_account_body(*core, name, accepted));
        return to_json_text(account);
    });
    d.add("switch_account", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_CHECK(switch_account_body(*core, id));
        return null_json();
    });
    d.add("logout_account", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_CHECK(logout_account_body(*core, id));
        return null_json();
    }, /*blocking=*/true);
    d.add("remove_account", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_CHECK(remove_account_body(*core, id));
        return null_json();
    }, /*blocking=*/true);
    d.add("microsoft_login", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(account, microsoft_login_body(*core));
        return to_json_text(account);
    }, /*blocking=*/true);
}

}  // namespace varuno::app
