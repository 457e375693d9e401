#include "app/server_runs.hpp"

#include <fmt/format.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <mutex>

#include "app/core.hpp"
#include "app/guards.hpp"
#include "base/runtime.hpp"
#include "base/uuid.hpp"
#include "downloads/job_manager.hpp"
#include "servers/run/connection.hpp"
#include "servers/run/server_marker.hpp"
#include "servers/run/server_process.hpp"
#include "servers/server_store.hpp"

namespace varuno::app {

std::shared_ptr<servers::ServerRegistry> server_registry_of(const std::weak_ptr<Core>& weak) {
    auto core = weak.lock();
    if (!core) return nullptr;
    return std::shared_ptr<servers::ServerRegistry>(core, &core->servers);
}

namespace {

enum class StopOutcome { stopped, unconfirmed, timed_out };

// One look at the server for the restart's wait: none while it is still on its way down.
std::optional<StopOutcome> check_server_stop(Core& core, const std::string& id,
                                             std::chrono::steady_clock::time_point until) {
    if (!core.servers.restarting(id)) return StopOutcome::unconfirmed;
    const auto state = core.servers.state_of(id);
    if (!state || *state == "failed") return StopOutcome::unconfirmed;
    if (*state == "stopped") return StopOutcome::stopped;
    if (std::chrono::steady_clock::now() >= until) return StopOutcome::timed_out;
    return std::nullopt;
}

// Under the change lock, on the blocking pool: the restart's end by the wait's outcome.
void restart_after_stop(const std::shared_ptr<Core>& core, const std::string& id,
                        StopOutcome outcome) {
    std::unique_lock lock(core->guard_lock);
    // Not there: the user stopped the server by hand, and the restart ends without a word.
    if (!core->servers.leave_restart(id)) return;
    if (outcome == StopOutcome::unconfirmed) {
        core->servers.push_console_line(id, std::string(sentence::restart_unconfirmed));
        return;
    }
    if (outcome == StopOutcome::timed_out) {
        core->servers.push_console_line(id, std::string(sentence::restart_timed_out));
        return;
    }
    Result<std::string> started = data_guard_message(*core)
                                      ? Result<std::string>(fail(*data_guard_message(*core)))
                                      : start_server_body(core, id);
    if (!started) {
        core->servers.set_server_state(id, "failed");
        core->servers.push_console_line(
            id, fmt::format("{}{}", sentence::restart_failed, started.error().message));
    }
}

// The wait for the stop, on a runtime timer: no thread is held while the server saves, and a
// launcher that closes meanwhile is not kept alive by it; the wait simply ends with it.
struct RestartWait : std::enable_shared_from_this<RestartWait> {
    RestartWait(const std::shared_ptr<Core>& core, std::string id, std::chrono::milliseconds wait)
        : core(core),
          id(std::move(id)),
          until(std::chrono::steady_clock::now() + wait),
          timer(base::shared_runtime().workers().get_executor()) {}

    void step() {
        auto held = core.lock();
        if (!held) return;
        auto outcome = check_server_stop(*held, id, until);
        if (!outcome) {
            timer.expires_after(kRestartPoll);
            timer.async_wait(
                [self = shared_from_this()](const boost::system::error_code&) { self->step(); });
            return;
        }
        base::shared_runtime().spawn_blocking(
            [held = std::move(held), id = id, outcome = *outcome] {
                restart_after_stop(held, id, outcome);
            });
    }

    std::weak_ptr<Core> core;
    std::string id;
    std::chrono::steady_clock::time_point until;
    boost::asio::steady_timer timer;
};

}  // namespace

Status restart_server(const std::shared_ptr<Core>& core, std::string_view id,
                      std::chrono::milliseconds wait) {
    const std::string server_id(id);
    {
        VARUNO_TRY(lock, take_change_lock(*core));
        VARUNO_TRY(server, servers::load_server(core->storage, id));
        (void)server;
        VARUNO_CHECK(core->servers.check_restartable(server_id));
    }
    // Sent past the user's path, so this "stop" keeps the restart mark.
    if (auto sent = servers::send_server_command(core->servers, server_id, "stop"); !sent) {
        core->servers.end_restart(server_id);
        return sent;
    }
    core->servers.push_console_line(server_id, std::string(sentence::restart_waiting));
    auto waiting = std::make_shared<RestartWait>(core, server_id, wait);
    boost::asio::post(waiting->timer.get_executor(), [waiting] { waiting->step(); });
    return {};
}

Result<servers::ServerPlayers> server_players(const std::shared_ptr<Core>& core,
                                              std::string_view id, bool query_online,
                                              std::chrono::milliseconds wait) {
    auto server = servers::load_server(core->storage, id);
    if (!server) return fail(server.error());
    VARUNO_TRY(folder, servers::server_dir(core->storage, id));
    VARUNO_TRY(players, servers::read_player_files(folder));
    if (!query_online) return players;
    const std::string server_id(id);
    if (core->servers.state_of(server_id) != "running") {
        players.online_notice = std::string(servers::sentence::online_not_running);
        return players;
    }
    // Subscribed before "list" is written, so the answer cannot be missed.
    auto lines = core->servers.lines().subscribe();
    if (auto sent = servers::issue_console_command(core->servers, server_id, "list"); !sent) {
        players.online_notice =
            std::string(servers::sentence::online_send_failed) + sent.error().message;
        return players;
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        auto got = lines.recv_for(left);
        if (got.status == base::RecvStatus::closed) break;
        if (got.status != base::RecvStatus::value || got.value->server_id != server_id) continue;
        if (auto names = servers::parse_online_reply(got.value->line)) {
            players.online = std::move(*names);
            return players;
        }
    }
    players.online_notice = std::string(servers::sentence::online_no_answer);
    return players;
}

Status manage_server_player(const std::shared_ptr<Core>& core, std::string_view id,
                            std::string_view action, std::string_view name, std::string_view reason,
                            bool confirmed) {
    VARUNO_TRY(command, servers::player_command(action, name, reason, confirmed));
    const std::string server_id(id);
    {
        VARUNO_TRY(lock, take_change_lock(*core));
        auto server = servers::load_server(core->storage, id);
        if (!server) return fail(server.error());
        if (core->servers.state_of(server_id) != "running")
            return fail(std::string(servers::sentence::manage_not_running));
    }
    return servers::issue_console_command(core->servers, server_id, command);
}

Result<servers::ConnectionDiagnosis> diagnose_server_connection(const std::shared_ptr<Core>& core,
                                                                std::string_view id) {
    auto server = servers::load_server(core->storage, id);
    if (!server) return fail(server.error());
    const std::string server_id(id);
    servers::ConnectionDiagnosis d;
    d.address = fmt::format("{}:{}", server->bind_ip, server->port);
    {
        // Between the scope and the port test, no start or change serialised by the lock runs.
        std::unique_lock lock(core->guard_lock);
        std::vector<std::string> listed;
        for (const servers::LanAddress& address : core->lan_addresses())
            listed.push_back(address.ip);
        d.scope = servers::address_scope(server->bind_ip, listed);
        d.launcher_running = core->servers.state_of(server_id) == "running";
        if (d.scope == "stale") {
            d.port_state = "stale_address";
        } else if (core->servers.server_state(server_id)) {
            d.port_state = "managed_pending";
        } else {
            const servers::BindTest bind = servers::test_bind(server->bind_ip, server->port);
            d.port_state = bind == servers::BindTest::bound    ? "free"
                           : bind == servers::BindTest::in_use ? "in_use"
                                                               : "unavailable";
        }
    }
    if (d.scope != "stale" && d.port_state != "free")
        d.tcp_responding = servers::probe_tcp(server->bind_ip, server->port);
    d.notices.emplace_back(servers::sentence::firewall_unsupported);
    d.notices.emplace_back(servers::sentence::same_pc_only);
    if (server->offline_mode) d.notices.emplace_back(servers::sentence::offline_notice);
    d.checked_at = record::format_time(core->clock->system_now());
    return d;
}

void adopt_live_servers(const std::shared_ptr<Core>& core) {
    std::error_code ec;
    const std::weak_ptr<Core> weak = core;
    for (const auto& entry :
         std::filesystem::directory_iterator(core->data_root() / "servers", ec)) {
        if (entry.is_symlink(ec) || !entry.is_directory(ec)) continue;
        auto marker = servers::live_server_marker(entry.path());
        if (!marker) continue;
        const std::string id = entry.path().filename().string();
        core->servers.adopt(id, marker->pid, marker->start_time);
        // The start's job runs again until the server's end, which it then tells.
        std::function<void(bool, std::string_view)> exited;
        if (marker->job && base::parse_uuid(*marker->job)) {
            const std::string job = *marker->job;
            core->downloads->restore_process_job(
                job, std::string(downloads::key_prefix::server) + id,
                record::format_time(servers::marker_run_start(*marker)));
            std::weak_ptr<downloads::JobManager> jobs = core->downloads;
            exited = [jobs, job](bool clean, std::string_view message) {
                if (auto held = jobs.lock()) held->finish_process_job(job, clean, message);
            };
        }
        servers::watch_adopted_server(
            id, entry.path(), std::move(*marker), [weak] { return server_registry_of(weak); },
            std::move(exited));
    }
}

}  // namespace varuno::app
