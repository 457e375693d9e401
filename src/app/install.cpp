#include "app/install.hpp"

#include "app/backup_work.hpp"
#include "app/core.hpp"
#include "app/guards.hpp"
#include "app/mod_apply.hpp"
#include "app/run_tracking.hpp"
#include "backups/backup_target.hpp"
#include "backups/restore_journal.hpp"
#include "instances/instance_store.hpp"
#include "instances/launch_presets.hpp"

namespace varuno::app {

namespace {

// The preset's settings go into the copy that is launched; the stored instance stays as it is.
Status apply_launch_preset_copy(Core& core, instances::Instance& copy, const std::string& preset_id) {
    VARUNO_TRY(preset, instances::launch_presets::select_launch_preset(core.storage, copy.id, preset_id));
    return instances::launch_presets::checked_preset_options(std::move(preset.options), copy);
}

}  // namespace

Result<downloads::Job> install_instance_body(const std::shared_ptr<Core>& core, std::string_view id, bool launch,
                                             bool allow_multiple, const std::optional<std::string>& preset) {
    if (auto refusal = data_guard_message(*core)) return fail(*refusal);
    // Interrupted restores and mod installs of an earlier run are finished before every install.
    VARUNO_CHECK(recover_interrupted_work(*core));
    VARUNO_TRY(instance, instances::load_instance(core->storage, id));
    // A swap of this instance's folder that could not be settled keeps it from being used.
    VARUNO_CHECK(
        backups::recover_target_restores(backup_context(*core), backups::kInstanceKind, id));
    // So does a mod change of this instance that could not be settled.
    VARUNO_CHECK(recover_mod_install(*core, id));
    VARUNO_CHECK(prepare_environment_links(*core, instance));
    VARUNO_TRY(conflicts, environment_conflicts(*core, instance));
    if (launch && !allow_multiple && !conflicts.empty()) return fail(sentence::shared_environment);
    // A second game in a shared environment was accepted above; nothing else may be running.
    if (!(launch && allow_multiple)) VARUNO_CHECK(ensure_instance_changeable(*core, id));
    if (instance_has_active_job(core->downloads->list_jobs(), id)) return fail(sentence::duplicate_job);
    VARUNO_TRY(fresh, instances::load_instance(core->storage, id));
    if (preset) {
        if (!launch) return fail(sentence::preset_without_launch);
        VARUNO_CHECK(apply_launch_preset_copy(*core, fresh, *preset));
    }
    if (!core->services.launch_task) return fail(sentence::no_runtime);
    VARUNO_TRY(created, core->downloads->enqueue_download_job(id));
    // Data work may have begun after the checks above: it raises its flag before it looks for
    // jobs, so looking again now means one of the two always sees the other.
    if (auto refusal = data_guard_message(*core)) {
        core->downloads->finish_job(created.id, std::unexpected(downloads::TaskError(Failure(*refusal))));
        return fail(*refusal);
    }
    auto job = core->downloads->find_job(created.id);
    core->services.launch_task(core, created.id, launch, std::move(fresh));
    if (!job) return fail(sentence::no_runtime);
    return *job;
}

Result<downloads::Job> repair_instance_body(const std::shared_ptr<Core>& core, std::string_view id) {
    // A task command: it may wait for the change lock.
    std::lock_guard lock(core->guard_lock);
    VARUNO_CHECK(ensure_storage_idle(*core));
    return install_instance_body(core, id, false, false, std::nullopt);
}

}  // namespace varuno::app
