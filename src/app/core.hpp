#pragma once
// Core: the one shared application state of the back end. Each field guards itself; no lock
// of Core is held across I/O or a call into another area.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ai/ai_state.hpp"
#include "base/broadcast.hpp"
#include "base/clock.hpp"
#include "base/hold_count.hpp"
#include "base/permit_lock.hpp"
#include "base/result.hpp"
#include "base/side_work.hpp"
#include "catalog/catalog_client.hpp"
#include "custom_versions/custom_version_review.hpp"
#include "downloads/job_manager.hpp"
#include "instances/game_folder_checks.hpp"
#include "instances/instance_record.hpp"
#include "instances/instance_shelf.hpp"
#include "java/probe_cache.hpp"
#include "mods/mod_plan_records.hpp"
#include "mods/packs/pack_compare.hpp"
#include "mods/packs/pack_export.hpp"
#include "mods/packs/pack_source.hpp"
#include "official_import/plan.hpp"
#include "optimization/graphics_plan.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "platform/secrets.hpp"
#include "platform/system_info.hpp"
#include "processes/run_records.hpp"
#include "resources/resource_item.hpp"
#include "platform/network_interfaces.hpp"
#include "servers/custom_jar/jar_review.hpp"
#include "social/state.hpp"
#include "servers/registry.hpp"
#include "servers/server_record.hpp"
#include "skins/skin_change.hpp"
#include "storage/data_root.hpp"
#include "storage/database.hpp"
#include "storage/records.hpp"
#include "storage/volume.hpp"
#include "updates/update_state.hpp"

namespace varuno::app {

inline constexpr std::size_t kNoticeCapacity = 16;
inline constexpr const char* kLockFileName = storage::kLockFile.data();
inline constexpr const char* kLockHeldSentence = "같은 데이터 폴더를 사용하는 Varuno가 이미 실행 중입니다.";

class Core;
struct MonitorSession;

// Opens a file or folder with the desktop's default handler.
using Opener = std::function<Status(const std::filesystem::path&)>;
// Opens a web address with the desktop's handler for web addresses.
using UrlOpener = std::function<Status(const std::string& url)>;
// This PC's network interfaces with their IPv4 addresses.
using InterfaceLister = std::function<Result<std::vector<platform::InterfaceAddress>>()>;

// What Core asks of subsystems that plug into it. Each has a working default; the subsystem
// that owns the work replaces it as it is built.
struct CoreServices {
    // Installs an instance's official version files as a step of a job.
    std::function<downloads::TaskOutcome(Core& core, const instances::Instance& instance, const std::string& job_id,
                                         const downloads::JobControlPtr& control, bool download_only)>
        install_version_files;
    // The task that prepares (and with `launch`, starts) an instance for a queued job.
    std::function<void(std::shared_ptr<Core> core, std::string job_id, bool launch, instances::Instance instance)>
        launch_task;
    // Finish what an earlier run left half done: backup restores, then mod installs.
    std::function<Status(Core& core)> recover_interrupted_restore;
    std::function<Status(Core& core)> recover_mod_installs;
};

// Settings that only tests set: nothing from the environment or the settings reaches these.
struct CoreOptions {
    platform::HttpOptions http{};
    std::shared_ptr<base::Clock> clock{};
    Opener opener{};
    UrlOpener url_opener{};
    // Replaces the system's interface list, so the address rules of servers are decided by the test.
    InterfaceLister interfaces{};
    // Replaces the volume statistics, so free-space checks can be decided by the test.
    storage::VolumeQuery volume_space{};
    // Called at named points of long file work (moving the data root) with the path at hand, so
    // a test can change a file or end the process exactly there.
    std::function<void(std::string_view step, const std::filesystem::path& subject)> on_step{};
    // Runs on the thread of the start-up removal of empty part files, before it removes any:
    // never on the step hook, which the caller's thread may change meanwhile.
    std::function<void()> at_part_sweep{};
    // The sign-in client id in place of the one the program was built with.
    std::optional<std::string> oauth_client_id{};
    // The catalog's hosts and the repository its requests name.
    catalog::CatalogSite catalog_site{};
    // Paces the catalog requests of this Core in place of the process's own limiter.
    std::shared_ptr<catalog::RequestLimiter> catalog_limiter{};
    // The official launcher's folder in place of the home folder's ".minecraft".
    std::optional<std::filesystem::path> official_dir{};
    // This machine's memory and processors as the AI helper reads them.
    ai::MachineReader ai_machine{};
    // Replaces the system's memory figures, so memory caps can be decided by the test.
    std::function<std::optional<platform::MemoryInfo>()> memory_info{};
};

// A value behind its own mutex, locked only for a lookup or a copy.
template <class T>
struct Guarded {
    mutable std::mutex mutex;
    T value{};

    T copy() const {
        std::lock_guard lock(mutex);
        return value;
    }
};

// A mod update reserved until the games of its instance exit.
struct DeferredUpdate {
    std::string instance_id;
    std::string plan_id;
    std::uint64_t count = 0;
    std::uint64_t games = 0;
    std::optional<std::string> error;

    static constexpr std::string_view record_name = "DeferredUpdate";
    static constexpr auto fields() {
        return std::make_tuple(record::field("instance_id", &DeferredUpdate::instance_id),
                               record::field("plan_id", &DeferredUpdate::plan_id),
                               record::field("count", &DeferredUpdate::count),
                               record::field("games", &DeferredUpdate::games),
                               record::field("error", &DeferredUpdate::error));
    }
};

// A reviewed mod update kept until the instance's awaited game runs have ended normally; only
// in memory. An `error` means it will not be applied and waits for the user to cancel it.
struct Reservation {
    mods::ModPlan plan;
    std::optional<std::string> error;
    base::Clock::Instant reserved_at{};
    std::set<std::string> awaited_runs;
};

// A LAN world that friends may join while its game runs; `stop` set to true ends its hosting.
struct HostingSession {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

class Core {
public:
    // Builds Core for a data root in the start-up order; the first failure is its sentence.
    static Result<std::shared_ptr<Core>> create(const std::filesystem::path& data_root, CoreOptions options = {});
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    const std::filesystem::path& data_root() const { return storage.data_root; }
    Status open_path(const std::filesystem::path& path) const;
    Status open_url(const std::string& url) const;
    // The addresses a server may listen on now: loopback, then this PC's private addresses.
    std::vector<servers::LanAddress> lan_addresses() const;
    // The statistics of the volume holding `path` (the test's stand-in when one was given).
    std::optional<storage::VolumeSpace> volume_space(const std::filesystem::path& path) const;
    // The system's total and available memory (the test's stand-in when one was given).
    std::optional<platform::MemoryInfo> memory_info() const;
    // Marks a named point of long file work; nothing happens outside tests.
    void at_step(std::string_view step, const std::filesystem::path& subject) const;
    // Raised once this Core has ended, all its members gone, on whichever thread dropped the
    // last reference: a weak reference expires when the destructor begins, while its side work
    // is still being settled and its database connections closed.
    std::shared_ptr<const base::EndMark> end_mark() const { return live_mark_.ended; }

  private:
    // Declared first, so it is destroyed last.
    struct LiveMark {
        LiveMark() = default;
        ~LiveMark() { ended->set(); }
        const std::shared_ptr<base::EndMark> ended = std::make_shared<base::EndMark>();
        LiveMark(const LiveMark&) = delete;
        LiveMark& operator=(const LiveMark&) = delete;
    } live_mark_;

  public:
    base::BroadcastChannel<std::string> notice_tx{kNoticeCapacity};
    storage::StoragePaths storage;
    platform::UniqueFd lock_file;
    std::shared_ptr<downloads::JobManager> downloads;
    platform::HttpClientPtr web_client;
    Guarded<std::map<std::string, std::string>> running_games;  // run id -> instance id
    // The game folders the snapshot found sound, kept while nothing on their way changes.
    instances::GameFolderChecks game_folder_checks;
    // The instance records the snapshot parsed, each parsed again only when its row changes.
    instances::InstanceShelf instance_shelf;
    Guarded<std::map<std::string, HostingSession>> hosting_sessions;  // run id -> LAN world
    std::shared_ptr<base::PermitLock> sign_in_lock = base::PermitLock::create();
    // One loader or dedicated-server installation at a time.
    std::shared_ptr<base::PermitLock> install_lock = base::PermitLock::create();
    // One permit: the download turn and the other exclusive file operations.
    std::shared_ptr<base::PermitLock> data_work_lock = base::PermitLock::create();
    servers::ServerRegistry servers;
    // Picked server JARs waiting for the user's consent, by review id; never stored.
    servers::custom_jar::JarReviews server_jar_reviews;
    Guarded<std::map<std::string, Reservation>> deferred_updates;  // instance id -> update
    // Reviewed mod plans by id, at most ten; see app/mod_plans.hpp.
    Guarded<std::map<std::string, mods::ModPlan>> mod_plans;
    // Inspected pack files by source id, at most ten; memory only.
    Guarded<std::map<std::string, mods::packs::PackSource>> pack_imports;
    // Pack comparisons by id, at most ten, each usable for five minutes; memory only.
    Guarded<std::map<std::string, mods::packs::PackComparison>> pack_comparisons;
    // Reviewed modpack exports by id, at most ten; memory only.
    Guarded<std::map<std::string, mods::packs::ExportPlan>> pack_exports;
    Guarded<std::optional<std::string>> run_recovery_notice;
    // Start-up recoveries that could not finish one target: shown once the page listens.
    Guarded<std::vector<std::string>> recovery_notices;
    // Old trees a restore set aside, removed after it released the change lock: its own until
    // the removal ends.
    Guarded<std::set<std::filesystem::path>> discarding;
    Guarded<std::map<std::string, processes::RunMatch>> monitor_sessions;  // run id -> game process
    // Serialises the end of runs with the follow-up work that waits for the last of them.
    std::mutex run_end_lock;
    updates::UpdateState update;
    std::mutex guard_lock;
    // Short: around the writes of account rows and credentials (sign-in, refresh, sign-out,
    // removal), never across a request; sign-out and removal take it inside `guard_lock`. Shared:
    // the clean-up of a credential write that lands late may run after Core is gone.
    std::shared_ptr<std::mutex> account_lock = std::make_shared<std::mutex>();
    std::atomic<std::uint32_t> recovering_runs{0};
    // Raised by each owner of data-protecting work for itself (backups, storage moves, clean-up).
    base::HoldCount protecting_data;
    // The start-up sweeps and the looks that run on beside a game: settled before Core ends.
    // None of them holds Core.
    base::SideWork side_work;

    CoreServices services;
    std::shared_ptr<base::Clock> clock;
    // The sign-in clients are built per sign-in with the same options as the shared client.
    platform::HttpOptions http_options;
    platform::SecretStore secrets;
    std::string oauth_client_id;
    // What the Java executables said about themselves, for as long as Core lives: every selection
    // and discovery goes through it; checking a picked executable always runs it again.
    java::ProbeCache java_probes;
    skins::SkinReviews skin_reviews;  // reviewed skin files awaiting upload
    custom_versions::CustomVersionReviews custom_version_reviews;  // reviewed version files awaiting consent
    // The page's running read of the official version list: a newer one cancels it, so a
    // refresh never waits behind a read a silent host holds.
    Guarded<downloads::JobControlPtr> version_list_read;
    catalog::CatalogSite catalog_site;
    // The running catalog requests that the page may cancel, by the page's request id.
    Guarded<std::unordered_map<std::string, catalog::CatalogCancelPtr>> catalog_searches;
    // Every catalog request goes through it: the process's own unless a test gave one.
    std::shared_ptr<catalog::RequestLimiter> catalog_limiter;
    // Shows the page a long wait for that limiter; it holds Core only weakly.
    catalog::LimitWaitNotice catalog_wait_notice;
    // The catalog's requests share its connections; it follows no redirect.
    platform::HttpClientPtr catalog_http;
    official_import::OfficialScans official_scans;  // scans of official folders awaiting a choice
    official_import::OfficialImports official_imports;  // import plans awaiting consent
    resources::ResourceReviews resource_reviews;  // resource plans awaiting confirmation
    // The local AI helper's gate and cancel flag.
    ai::AiState ai;
    optimization::GraphicsReviews graphics_reviews;     // graphics plans awaiting consent
    // The one game-monitoring session, held only for a lookup or a swap.
    Guarded<std::shared_ptr<MonitorSession>> monitor_slot;
    // The friends feature's live state and what its tasks use; they hold it through a weak
    // reference that shares Core's life (`social_host`).
    social::SocialHost social;

  private:
    Core() = default;
    // The first step of `create`: the system's services, or the stand-ins the options give.
    void take_services(CoreOptions& options);
    Opener opener_;
    UrlOpener url_opener_;
    InterfaceLister interfaces_;
    storage::VolumeQuery volume_query_;
    std::function<void(std::string_view, const std::filesystem::path&)> on_step_;
    std::function<std::optional<platform::MemoryInfo>()> memory_query_;
};

// The friends' host as its tasks hold it: a reference that keeps Core alive while held.
std::shared_ptr<social::SocialHost> social_host(const std::shared_ptr<Core>& core);

// The distinct instance ids of running games, from the map of run ids (its lock held).
std::vector<std::string> running_instance_ids(const std::map<std::string, std::string>& running_games);
// Whether a game of the instance is running, as the run tracking holds it.
bool instance_runs(Core& core, std::string_view instance_id);
// Whether the server's session is under way: started and not yet ended. A start still queued or
// installing has begun no session yet, so its last one has ended.
bool server_session_runs(Core& core, std::string_view server_id);
// Whether the server's new start is queued or installing: its console is that start's, while
// its log file's latest session is still the last one.
bool server_session_pending(Core& core, std::string_view server_id);
std::vector<DeferredUpdate> snapshot_deferred_updates(const Core& core);

}  // namespace varuno::app
