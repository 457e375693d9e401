#include "app/guards.hpp"

#include <algorithm>

#include "app/core.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "updates/update_state.hpp"

namespace varuno::app {

namespace {

bool any_active(std::span<const downloads::Job> jobs) {
    for (const auto& job : jobs)
        if (downloads::is_active_status(job.status)) return true;
    return false;
}

// The stored instances that active jobs work on; the keys of other work (a Java runtime, a
// server) name no instance and are left out.
Result<std::vector<std::string>> instances_with_active_jobs(Core& core,
                                                            std::span<const downloads::Job> jobs) {
    std::vector<std::string> ids;
    if (!any_active(jobs)) return ids;
    VARUNO_TRY(stored, instances::list_instances(core.storage));
    for (const auto& job : jobs)
        if (downloads::is_active_status(job.status) &&
            std::ranges::any_of(
                stored, [&](const instances::Instance& i) { return i.id == job.instance_id; }))
            ids.push_back(job.instance_id);
    return ids;
}

}  // namespace

std::optional<std::string> data_guard_message(const Core& core) {
    if (core.recovering_runs.load() != 0) return sentence::recovery;
    if (core.protecting_data.load() || core.update.handoff_pending.load())
        return sentence::protection;
    return std::nullopt;
}

std::string guard_busy_sentence(const Core& core) {
    return data_guard_message(core).value_or(sentence::protection);
}

Result<std::unique_lock<std::mutex>> try_change_lock(Core& core) {
    std::unique_lock lock(core.guard_lock, std::try_to_lock);
    if (!lock) return fail(guard_busy_sentence(core));
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return lock;
}

Result<std::unique_lock<std::mutex>> take_change_lock(Core& core) {
    std::unique_lock lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return lock;
}

bool instance_has_active_job(std::span<const downloads::Job> jobs, std::string_view instance_id) {
    for (const auto& job : jobs)
        if (job.instance_id == instance_id && downloads::is_active_status(job.status)) return true;
    return false;
}

Result<std::vector<std::string>> environment_conflicts(Core& core, const instances::Instance& instance) {
    // The running ids are copied under the map's lock, so no thread (the window's least of all)
    // waits on it while the records are read.
    std::vector<std::string> running;
    {
        std::lock_guard lock(core.running_games.mutex);
        for (const auto& [run, instance_id] : core.running_games.value) running.push_back(instance_id);
    }
    if (running.empty()) return running;
    return instances::environment_conflicts(core.storage, instance, running);
}

Status prepare_environment_links(Core& core, const instances::Instance& instance) {
    return instances::prepare_environment_links(core.storage, instance, false);
}

Status ensure_instance_changeable(Core& core, std::string_view instance_id) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_TRY(conflicts, environment_conflicts(core, instance));
    if (!conflicts.empty()) return fail(sentence::busy_instance);
    auto jobs = core.downloads->list_jobs();
    if (instance_has_active_job(jobs, instance_id)) return fail(sentence::busy_instance);
    // A launch being prepared for an instance that shares this one's data reads and writes the
    // same folders: a copy or a change made meanwhile could be torn.
    VARUNO_TRY(working, instances_with_active_jobs(core, jobs));
    if (working.empty()) return {};
    VARUNO_TRY(overlapping, instances::environment_conflicts(core.storage, instance, working));
    if (!overlapping.empty()) return fail(sentence::busy_instance);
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

Result<base::Hold> protect_idle_storage(Core& core) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    if (!core.protecting_data.raise_alone()) return fail(sentence::protection);
    base::Hold hold(core.protecting_data);
    VARUNO_CHECK(ensure_nothing_active(core));
    return hold;
}

}  // namespace varuno::app
