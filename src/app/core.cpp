#include "app/core.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <set>

#include "accounts/client_id.hpp"
#include "app/backup_work.hpp"
#include "app/pack_catalog_sweep.hpp"
#include "app/launch_task.hpp"
#include "app/mod_apply.hpp"
#include "app/record_leftovers.hpp"
#include "app/run_tracking.hpp"
#include "app/server_runs.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "downloads/part_sweep.hpp"
#include "downloads/hosts.hpp"
#include "minecraft/install_version.hpp"
#include "official_import/commit.hpp"
#include "platform/desktop_open.hpp"
#include "platform/safe_path.hpp"
#include "servers/loader_install/work_folder.hpp"
#include "storage/store.hpp"

namespace varuno::app {

namespace {

// The settings key of the Java probes' answers kept between starts.
constexpr std::string_view kJavaProbesSetting = "java-probes";

CoreServices default_services() {
    CoreServices s;
    s.install_version_files = [](Core& core, const instances::Instance& instance,
                                 const std::string& job_id, const downloads::JobControlPtr& control,
                                 bool download_only) -> downloads::TaskOutcome {
        return minecraft::install_version_files(*core.web_client, core.storage,
                                                custom_versions::load_custom_version, instance,
                                                *core.downloads, job_id, *control, download_only);
    };
    s.launch_task = launch_task;
    s.recover_mod_installs = recover_mod_installs;
    return s;
}

}  // namespace

Core::~Core() {
    // What it started beside its work ends first: nothing of it touches the data root after.
    side_work.stop_and_wait();
    notice_tx.close();
    servers.lines().close();
    if (downloads) downloads->job_events().close();
    // The threads of the shared pools outlive Core: their kept connections must not hold the
    // database open after it.
    if (!storage.data_root.empty()) storage::close_database_connections(storage);
}

namespace {

// Paths of the data root (made where missing) and the official folder a test may name.
Status open_storage(Core& core, const std::filesystem::path& data_root, CoreOptions& options) {
    VARUNO_TRY(paths, storage::init_storage(data_root));
    core.storage = std::move(paths);
    if (options.official_dir) core.storage.official_dir = std::move(*options.official_dir);
    return {};
}

// What the friends' tasks reach of Core, and the LAN addresses they announce.
void wire_social(Core& core, InterfaceLister lister) {
    core.social.paths = core.storage;
    core.social.secrets = &core.secrets;
    core.social.running = social::RunningGames{&core.running_games.mutex, &core.running_games.value};
    core.social.processes = social::GameProcesses{&core.monitor_sessions.mutex, &core.monitor_sessions.value};
    core.social.interfaces = [lister = std::move(lister)] {
        std::vector<boost::asio::ip::address> out;
        if (auto listed = lister())
            for (const auto& entry : *listed) {
                boost::system::error_code ec;
                auto ip = boost::asio::ip::make_address_v4(entry.ipv4, ec);
                if (!ec) out.emplace_back(ip);
            }
        return out;
    };
}

// One process per data root: an advisory lock the system releases when the process ends.
Status lock_data_root(Core& core) {
    VARUNO_TRY(lock_path, platform::resolve_safe_path(core.storage.data_root, kLockFileName));
    VARUNO_TRY(lock_file, platform::open_file(lock_path, O_RDWR | O_CREAT, 0666));
    if (::flock(lock_file.get(), LOCK_EX | LOCK_NB) != 0) return fail(kLockHeldSentence);
    core.lock_file = std::move(lock_file);
    return {};
}

Status restore_download_jobs(Core& core) {
    VARUNO_TRY(jobs, downloads::JobManager::restore_jobs(core.storage, core.clock));
    VARUNO_CHECK(jobs->load_download_limit(core.storage));
    core.downloads = std::move(jobs);
    return {};
}

// The sign-in client id and the catalog's site and limiter: the built-in ones unless a test gave
// its own.
void take_service_settings(Core& core, CoreOptions& options) {
    core.oauth_client_id = options.oauth_client_id ? std::move(*options.oauth_client_id)
                                                   : std::string(accounts::built_in_client_id());
    core.http_options = options.http;
    core.catalog_site = std::move(options.catalog_site);
    core.catalog_limiter = options.catalog_limiter ? std::move(options.catalog_limiter)
                                                   : catalog::shared_catalog_limiter();
}

void keep_java_probes(Core& core) {
    core.java_probes.keep_in(
        {.load =
             [paths = core.storage]() -> Result<std::string> {
                 return storage::get_setting(paths, kJavaProbesSetting);
             },
         .save = [paths = core.storage](const std::string& text) {
             return storage::put_setting(paths, kJavaProbesSetting, text);
         }});
}

void show_catalog_waits(const std::shared_ptr<Core>& core) {
    core->catalog_wait_notice =
        [notices = std::weak_ptr<base::BroadcastChannel<std::string>>(
             std::shared_ptr<base::BroadcastChannel<std::string>>(core, &core->notice_tx))](
            std::chrono::seconds left) {
            if (auto held = notices.lock()) held->send("notice:" + catalog::limit_wait_sentence(left));
        };
}

Status open_http_clients(Core& core, const platform::HttpOptions& http) {
    VARUNO_TRY(catalog_http, platform::HttpClient::create(platform::RedirectRule{}, http));
    core.catalog_http = std::move(catalog_http);
    VARUNO_TRY(client, downloads::build_http_client(http));
    core.web_client = std::move(client);
    return {};
}

// Games that an earlier launcher started and that still run are watched again; the play
// sessions of the others were interrupted, and their natives folders are no longer needed.
Status recover_interrupted_work(const std::shared_ptr<Core>& core) {
    // Before the watchers of games found again may write a record.
    remove_atomic_write_leftovers(*core);
    VARUNO_CHECK(recover_run_records(core));
    VARUNO_CHECK(recover_play_sessions(*core));
    if (!core->services.recover_interrupted_restore)
        core->services.recover_interrupted_restore = recover_backup_restores;
    // Per target: a restore that cannot be settled blocks its own target, never the start.
    recover_backups_at_start(*core);
    // Mod changes the same way, after the restores: one instance's record never stops the start.
    if (core->recovering_runs.load() == 0 && core->services.recover_mod_installs)
        if (auto recovered = core->services.recover_mod_installs(*core); !recovered)
            add_recovery_notice(*core, recovered.error().message);
    remove_mod_apply_leftovers(*core);
    remove_record_leftovers(*core);
    return {};
}

// Beside the start, ahead of every download turn: an installation's empty part files are
// made just ahead of its fetches.
void sweep_part_files_and_natives(Core& core, std::function<void()> at_part_sweep) {
    downloads::start_part_sweep(core.side_work, core.downloads->part_sweep(), core.data_root(),
                                std::move(at_part_sweep));
    processes::remove_stale_natives(core.storage);
}

void sweep_abandoned_work_files(Core& core) {
    // What crashed server loader installs left may be large: it goes beside the start.
    core.side_work.spawn_blocking([paths = core.storage](const std::atomic<bool>& stopping) {
        if (!stopping.load()) servers::loader_install::remove_abandoned_work_folders(paths);
    });
    sweep_catalog_packs(core);
}

}  // namespace

void Core::take_services(CoreOptions& options) {
    clock = options.clock ? options.clock : base::real_clock();
    opener_ = options.opener ? std::move(options.opener) : Opener(platform::open_with_desktop);
    url_opener_ = options.url_opener ? std::move(options.url_opener)
                                     : UrlOpener(platform::open_url_with_desktop);
    interfaces_ = options.interfaces ? std::move(options.interfaces)
                                     : InterfaceLister(platform::list_interface_addresses);
    services = default_services();
    memory_query_ = options.memory_info ? std::move(options.memory_info)
                                        : std::function(platform::read_memory_info);
    volume_query_ = options.volume_space ? std::move(options.volume_space)
                                         : storage::VolumeQuery(storage::volume_space);
    on_step_ = std::move(options.on_step);
    if (options.ai_machine) ai.machine = std::move(options.ai_machine);
    ai.volume = [this](const std::filesystem::path& path) { return volume_space(path); };
}

// The start-up order, step by step; the first failure ends it.
Result<std::shared_ptr<Core>> Core::create(const std::filesystem::path& data_root, CoreOptions options) {
    std::shared_ptr<Core> core(new Core());
    core->take_services(options);
    VARUNO_CHECK(open_storage(*core, data_root, options));
    wire_social(*core, core->interfaces_);
    VARUNO_CHECK(lock_data_root(*core));
    // Only the launcher holding the data root may take back what an interrupted import left.
    official_import::remove_abandoned_imports(core->storage);
    VARUNO_CHECK(restore_download_jobs(*core));
    take_service_settings(*core, options);
    keep_java_probes(*core);
    show_catalog_waits(core);
    VARUNO_CHECK(open_http_clients(*core, options.http));
    VARUNO_CHECK(recover_interrupted_work(core));
    sweep_part_files_and_natives(*core, std::move(options.at_part_sweep));
    adopt_live_servers(core);
    sweep_abandoned_work_files(*core);
    return core;
}

Status Core::open_path(const std::filesystem::path& path) const { return opener_(path); }
Status Core::open_url(const std::string& url) const { return url_opener_(url); }
std::vector<servers::LanAddress> Core::lan_addresses() const {
    // An interface list that cannot be read leaves loopback alone, unreported.
    auto interfaces = interfaces_();
    if (!interfaces) return servers::lan_addresses({});
    return servers::lan_addresses(*interfaces);
}

std::optional<platform::MemoryInfo> Core::memory_info() const {
    return memory_query_();
}

std::optional<storage::VolumeSpace> Core::volume_space(const std::filesystem::path& path) const {
    return volume_query_(path);
}

void Core::at_step(std::string_view step, const std::filesystem::path& subject) const {
    if (on_step_) on_step_(step, subject);
}

std::shared_ptr<social::SocialHost> social_host(const std::shared_ptr<Core>& core) {
    return std::shared_ptr<social::SocialHost>(core, &core->social);
}

std::vector<std::string> running_instance_ids(const std::map<std::string, std::string>& running_games) {
    std::set<std::string> ids;
    for (const auto& [run, instance] : running_games) ids.insert(instance);
    return {ids.begin(), ids.end()};
}

bool instance_runs(Core& core, std::string_view instance_id) {
    std::lock_guard lock(core.running_games.mutex);
    return std::ranges::any_of(core.running_games.value,
                               [&](const auto& run) { return run.second == instance_id; });
}

bool server_session_runs(Core& core, std::string_view server_id) {
    const auto state = core.servers.state_of(std::string(server_id));
    return state && (*state == "starting" || *state == "running" || *state == "stopping" ||
                     *state == "restarting");
}

bool server_session_pending(Core& core, std::string_view server_id) {
    const auto state = core.servers.state_of(std::string(server_id));
    return state && (*state == "queued" || *state == "installing");
}

std::vector<DeferredUpdate> snapshot_deferred_updates(const Core& core) {
    std::lock_guard lock(core.deferred_updates.mutex);
    std::vector<DeferredUpdate> out;
    for (const auto& [instance, update] : core.deferred_updates.value)
        out.push_back({instance, update.plan.id, update.plan.replacements.size(),
                       update.awaited_runs.size(), update.error});
    return out;
}

}  // namespace varuno::app
