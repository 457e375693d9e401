#pragma once
// The application snapshot: every list and flag the page draws from, read afresh per call.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core.hpp"
#include "playtime/playtime.hpp"
#include "storage/preferences.hpp"

namespace varuno::app {

struct AppSnapshot {
    playtime::PlaytimeSummary playtime;
    std::string official_game_dir;
    std::map<std::string, std::string> game_directories;
    std::string active_account_id;
    std::vector<instances::Instance> instances;
    std::vector<std::string> favorite_instance_ids;
    std::vector<storage::Account> accounts;
    std::vector<DeferredUpdate> deferred_updates;
    std::uint64_t download_limit_mib = 0;
    std::optional<downloads::PrefetchSlot> prefetch_slot;
    std::vector<std::string> download_queue;
    std::vector<downloads::Job> jobs;
    std::optional<std::string> job_history_notice;
    std::optional<std::string> process_recovery_notice;
    std::vector<std::string> running;
    std::string data_dir;
    bool authentication_ready = true;
    storage::Preferences preferences;
    std::vector<servers::LocalServer> servers;
    std::map<std::string, std::string> server_states;

    static constexpr std::string_view record_name = "AppSnapshot";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("playtime", &AppSnapshot::playtime),
            record::field("official_game_dir", &AppSnapshot::official_game_dir),
            record::field("game_directories", &AppSnapshot::game_directories),
            record::field("active_account_id", &AppSnapshot::active_account_id),
            record::field("instances", &AppSnapshot::instances),
            record::field("favorite_instance_ids", &AppSnapshot::favorite_instance_ids),
            record::field("accounts", &AppSnapshot::accounts),
            record::field("deferred_updates", &AppSnapshot::deferred_updates),
            record::field("download_limit_mib", &AppSnapshot::download_limit_mib),
            record::field("prefetch_slot", &AppSnapshot::prefetch_slot),
            record::field("download_queue", &AppSnapshot::download_queue),
            record::field("jobs", &AppSnapshot::jobs),
            record::field("job_history_notice", &AppSnapshot::job_history_notice),
            record::field("process_recovery_notice", &AppSnapshot::process_recovery_notice),
            record::field("running", &AppSnapshot::running),
            record::field("data_dir", &AppSnapshot::data_dir),
            record::field("authentication_ready", &AppSnapshot::authentication_ready),
            record::field("preferences", &AppSnapshot::preferences),
            record::field("servers", &AppSnapshot::servers),
            record::field("server_states", &AppSnapshot::server_states));
    }
};

Result<AppSnapshot> load_app_snapshot(Core& core);

// The game directory of every instance whose directory resolves, from the one instance list:
// each equals what instances::instance_game_dir gives for it.
std::map<std::string, std::string> game_directories(const storage::StoragePaths& paths,
                                                    const std::vector<instances::Instance>& instances,
                                                    instances::GameFolderChecks* checks = nullptr);

}  // namespace varuno::app
