#include "app/snapshot.hpp"

#include "accounts/client_id.hpp"
#include "base/text.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "servers/server_store.hpp"
#include "storage/store.hpp"

namespace varuno::app {

namespace {

// Paths become text with invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& p) { return base::decode_output_line(p.native()); }

}  // namespace

std::map<std::string, std::string> game_directories(const storage::StoragePaths& paths,
                                                    const std::vector<instances::Instance>& instances,
                                                    instances::GameFolderChecks* checks) {
    std::map<std::string, std::string> out;
    // The text is made again only when the folder differs from the one before.
    std::string last_dir;
    std::string last_text;
    instances::each_game_directory(
        paths, instances,
        [&](const instances::Instance& instance, const std::string& dir) {
            if (dir != last_dir) {
                last_dir = dir;
                last_text = base::decode_output_line(dir);
            }
            out[instance.id] = last_text;
        },
        checks);
    return out;
}

Result<AppSnapshot> load_app_snapshot(Core& core) {
    const auto& paths = core.storage;
    AppSnapshot s;
    VARUNO_TRY(instances, core.instance_shelf.list(paths));
    // An instance whose environment cannot be resolved is simply left out.
    s.game_directories = game_directories(paths, instances, &core.game_folder_checks);
    s.instances = std::move(instances);
    VARUNO_TRY(playtime, playtime::playtime_summary(paths));
    s.playtime = std::move(playtime);
    s.official_game_dir = path_text(paths.official_dir);
    VARUNO_TRY(active, storage::get_setting(paths, "active_account_id"));
    s.active_account_id = std::move(active);
    VARUNO_TRY(favorites, storage::list_favorite_instances(paths));
    s.favorite_instance_ids = std::move(favorites);
    VARUNO_TRY(accounts, storage::list_accounts(paths));
    s.accounts = std::move(accounts);
    s.deferred_updates = snapshot_deferred_updates(core);
    s.download_limit_mib = core.downloads->download_limit();

    // The slot, the recovery notice, the running games and the server states are read as one
    // moment: their locks are held together, in this order, until the record is complete.
    auto slot = core.downloads->lock_prefetch_slot();
    s.prefetch_slot = slot.slot();
    s.download_queue = core.downloads->download_queue();
    s.jobs = core.downloads->list_jobs();
    s.job_history_notice = core.downloads->read_job_history_notice();
    std::lock_guard notice_lock(core.run_recovery_notice.mutex);
    s.process_recovery_notice = core.run_recovery_notice.value;
    std::lock_guard games_lock(core.running_games.mutex);
    s.running = running_instance_ids(core.running_games.value);
    s.data_dir = path_text(paths.data_root);
    s.authentication_ready = accounts::client_id_configured(core.oauth_client_id);
    VARUNO_TRY(preferences, storage::load_preferences(paths));
    s.preferences = std::move(preferences);
    VARUNO_TRY(servers, servers::list_servers(paths));
    s.servers = std::move(servers);
    s.server_states = core.servers.states();
    return s;
}

}  // namespace varuno::app
