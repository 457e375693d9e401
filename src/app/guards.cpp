#include "app/guards.hpp"

#include <set>

#include "app/core.hpp"
#include "storage/environment_links.hpp"
#include "storage/game_directory.hpp"
#include "storage/store.hpp"
#include "updates/update_state.hpp"

namespace varuno::app {

namespace {

// The folders an instance's game data lives in: its game folder and the sources it shares.
std::set<std::filesystem::path> data_folders(const Core& core, const storage::Instance& instance) {
    std::set<std::filesystem::path> folders;
    if (auto dir = storage::resolve_game_directory(core.storage, instance)) folders.insert(*dir);
    if (instance.environment && instance.environment->shares) {
        for (const auto& share : *instance.environment->shares) {
            if (!share.source_instance_id) continue;
            if (auto dir = storage::instance_game_dir(core.storage, *share.source_instance_id)) folders.insert(*dir);
        }
    }
    return folders;
}

bool any_active(std::span<const downloads::Job> jobs) {
    for (const auto& job : jobs)
        if (downloads::is_active_status(job.status)) return true;
    return false;
}

}  // namespace

std::optional<std::string> data_guard_message(const Core& core) {
    if (core.recovering_runs.load() != 0) return sentence::recovery;
    if (core.protecting_data.load()) return sentence::protection;
    return std::nullopt;
}

std::string guard_busy_sentence(const Core& core) {
    return data_guard_message(core).value_or(sentence::protection);
}

bool instance_has_active_job(std::span<const downloads::Job> jobs, std::string_view instance_id) {
    for (const auto& job : jobs)
        if (job.instance_id == instance_id && downloads::is_active_status(job.status)) return true;
    return false;
}

Result<std::vector<std::string>> environment_conflicts(Core& core, const storage::Instance& instance) {
    auto running = core.running_games.copy();
    std::vector<std::string> conflicts;
    if (running.empty()) return conflicts;
    auto mine = data_folders(core, instance);
    for (const auto& [run, instance_id] : running) {
        bool overlap = instance_id == instance.id;
        if (!overlap) {
            auto other = storage::load_instance(core.storage, instance_id);
            if (!other) continue;  // a game whose record is gone shares nothing we can see
            for (const auto& folder : data_folders(core, *other))
                if (mine.contains(folder)) overlap = true;
        }
        if (overlap) conflicts.push_back(run);
    }
    return conflicts;
}

Status prepare_environment_links(Core& core, const storage::Instance& instance) {
    return storage::prepare_environment_links(core.storage, instance, false);
}

Status ensure_instance_changeable(Core& core, std::string_view instance_id) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(instance, storage::load_instance(core.storage, instance_id));
    VARUNO_TRY(conflicts, environment_conflicts(core, instance));
    if (!conflicts.empty()) return fail(sentence::busy_instance);
    auto jobs = core.downloads->list_jobs();
    if (instance_has_active_job(jobs, instance_id)) return fail(sentence::busy_instance);
    return {};
}

namespace {

// The storage guard after the data guard: games, update file work, servers and jobs.
Status ensure_nothing_active(Core& core) {
    {
        std::lock_guard lock(core.running_games.mutex);
        if (!core.running_games.value.empty()) return fail(sentence::storage_busy);
    }
    if (updates::package_work_busy(core.update)) return fail(sentence::storage_busy);
    if (core.servers.any_server_active()) return fail(sentence::storage_busy);
    if (any_active(core.downloads->list_jobs())) return fail(sentence::storage_busy);
    return {};
}

}  // namespace

Status ensure_storage_idle(Core& core) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return ensure_nothing_active(core);
}

Status protect_idle_storage(Core& core) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    bool unset = false;
    if (!core.protecting_data.compare_exchange_strong(unset, true)) return fail(sentence::protection);
    auto idle = ensure_nothing_active(core);
    if (!idle) core.protecting_data.store(false);
    return idle;
}

}  // namespace varuno::app
