#include "app/commands/optimization_commands.hpp"

#include <mutex>

#include "app/backup_work.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/game_monitor.hpp"
#include "app/guards.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"

namespace varuno::app {

namespace {

constexpr bool kBlocking = true;

struct ProgressEvent {
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    std::string message;

    static constexpr std::string_view record_name = "OptimizationProgress";
    static constexpr auto fields() {
        return std::make_tuple(record::field("completed", &ProgressEvent::completed),
                               record::field("total", &ProgressEvent::total),
                               record::field("message", &ProgressEvent::message));
    }
};

backups::BackupProgress emit_optimization_progress(AppHandle& app) {
    return [&app](std::uint64_t completed, std::uint64_t total, std::string_view message) {
        app.emit(kOptimizationProgressEvent,
                 record::write(ProgressEvent{completed, total, std::string(message)}));
    };
}

// The instance, when its game folder may be changed by the graphics commands.
Result<instances::Instance> graphics_target(Core& core, std::string_view id) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, id));
    VARUNO_TRY(every, instances::list_instances(core.storage));
    VARUNO_CHECK(optimization::check_graphics_target(instance, every));
    return instance;
}

// The text of the instance's options.txt; `missing` when there is none.
Result<std::string> options_text(Core& core, std::string_view id, const char* missing) {
    VARUNO_TRY(folder, instances::instance_game_dir(core.storage, id));
    VARUNO_TRY(text, optimization::read_settings_text_file(folder, optimization::kOptionsFile));
    if (!text) return fail(missing);
    return std::move(*text);
}

Result<MemoryRequest> read_memory_request(const CommandContext& c) {
    VARUNO_TRY(id, c.args.text("id"));
    VARUNO_TRY(revision, c.args.text("revision"));
    VARUNO_TRY(scanned_at, c.args.text("scannedAt"));
    VARUNO_TRY(confirmed, c.args.flag("confirmed"));
    return MemoryRequest{std::move(id), std::move(revision), std::move(scanned_at), confirmed};
}

}  // namespace

Result<optimization::OptimizationDiagnosis> diagnose_optimization_body(Core& core,
                                                                       std::string_view id) {
    java::RunPlace game_place;
    auto diagnosis = [&]() -> Result<optimization::OptimizationDiagnosis> {
        std::lock_guard lock(core.guard_lock);
        if (auto refusal = data_guard_message(core)) return fail(*refusal);
        VARUNO_TRY(instance, instances::load_instance(core.storage, id));
        VARUNO_TRY(game_dir, instances::resolve_game_directory(core.storage, instance));
        game_place = java::run_place_in(game_dir);
        return optimization::diagnose_instance_setup(
            core.storage, instance, game_dir, optimization::read_machine_facts(core.memory_info()),
            [&core](const std::filesystem::path& path) { return core.volume_space(path); },
            core.clock->system_now());
    }();
    if (!diagnosis) return diagnosis;
    // Each probe is a child process with its own deadline: no lock is held for it. The Java is
    // asked in the game's folder, as the launch asks it.
    optimization::finish_diagnosis(*diagnosis, core.data_root(), core.java_probes, game_place);
    return diagnosis;
}

Result<optimization::MemoryBackup> apply_memory_setting(Core& core, const MemoryRequest& request,
                                                        std::uint32_t memory_mb) {
    std::lock_guard lock(core.guard_lock);
    VARUNO_CHECK(ensure_storage_idle(core));
    VARUNO_CHECK(optimization::check_memory_request(
        request.confirmed, request.scanned_at, core.clock->system_now(), memory_mb,
        optimization::safe_memory_cap(core.memory_info())));
    VARUNO_CHECK(optimization::list_memory_backups(core.storage, request.id));
    return optimization::apply_memory_change(core.storage, request.id, request.revision, memory_mb,
                                             core.clock->system_now());
}

Result<optimization::MemoryBackup> restore_memory_setting(Core& core, const MemoryRequest& request,
                                                          std::string_view backup_id) {
    VARUNO_TRY(listed, optimization::list_memory_backups(core.storage, request.id));
    VARUNO_TRY(backup, optimization::find_memory_backup(listed, backup_id));
    return apply_memory_setting(core, request, backup.before_mb);
}

Result<optimization::GraphicsPlan> preview_graphics_plan(Core& core, std::string_view id,
                                                         std::string_view revision,
                                                         const optimization::OptionValues& values) {
    std::lock_guard lock(core.guard_lock);
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(instance, graphics_target(core, id));
    if (instance.updated_at != revision) return fail(optimization::sentence::preview_changed);
    VARUNO_TRY(text, options_text(core, id, optimization::sentence::no_options_for_preview));
    VARUNO_CHECK(optimization::check_graphics_keys(instance, text, values));
    const auto now = core.clock->system_now();
    VARUNO_TRY(plan, optimization::plan_graphics_change(id, revision, text, values, now));
    core.graphics_reviews.insert(plan, now);
    return plan;
}

Result<backups::Summary> apply_graphics_plan(Core& core, AppHandle& app, std::string_view plan_id,
                                             bool confirmed) {
    std::lock_guard lock(core.guard_lock);
    // The storage guard, then the protection flag for the whole change: meanwhile every other
    // change refuses with the protection sentence instead of waiting for the lock.
    VARUNO_TRY(protection, protect_idle_storage(core));
    if (!confirmed) return fail(optimization::sentence::unconfirmed_graphics);
    auto plan = core.graphics_reviews.find(plan_id);
    if (!plan) return fail(optimization::sentence::no_plan);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         core.clock->system_now().time_since_epoch())
                         .count();
    if (now - plan->created > optimization::kGraphicsReviewWindow.count())
        return fail(optimization::sentence::plan_expired);
    VARUNO_TRY(instance, graphics_target(core, plan->instance_id));
    VARUNO_TRY(text,
               options_text(core, plan->instance_id, optimization::sentence::no_options_for_apply));
    if (instance.updated_at != plan->revision ||
        optimization::options_text_hash(text) != plan->hash)
        return fail(optimization::sentence::changed_after_review);
    VARUNO_TRY(summary, with_full_disk_told(
                            core, optimization::protect_before_graphics_change(
                                      backup_context(core), plan->instance_id,
                                      optimization::kGraphicsProtectionLabel,
                                      emit_optimization_progress(app), plan->hash, plan->values)));
    core.graphics_reviews.remove(plan_id);
    return summary;
}

void register_optimization_commands(Dispatcher& d) {
    d.add(
        "diagnose_optimization",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(diagnosis, diagnose_optimization_body(*core, id));
            return to_json_text(diagnosis);
        },
        kBlocking);
    d.add(
        "apply_optimization_memory",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(request, read_memory_request(c));
            VARUNO_TRY(memory_mb, c.args.whole<std::uint32_t>("memoryMb"));
            VARUNO_TRY(backup, apply_memory_setting(*core, request, memory_mb));
            return to_json_text(backup);
        },
        kBlocking);
    d.add(
        "restore_optimization_memory",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(request, read_memory_request(c));
            VARUNO_TRY(backup_id, c.args.text("backupId"));
            VARUNO_TRY(backup, restore_memory_setting(*core, request, backup_id));
            return to_json_text(backup);
        },
        kBlocking);
    d.add(
        "optimization_memory_backups",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(listed, optimization::list_memory_backups(core->storage, id));
            return to_json_text(listed);
        },
        kBlocking);
    d.add(
        "preview_optimization_graphics",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(revision, c.args.text("revision"));
            VARUNO_TRY(values, c.args.whole<optimization::OptionValues>("values"));
            VARUNO_TRY(plan, preview_graphics_plan(*core, id, revision, values));
            return to_json_text(plan);
        },
        kBlocking);
    d.add(
        "apply_optimization_graphics",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(plan_id, c.args.text("planId"));
            VARUNO_TRY(confirmed, c.args.flag("confirmed"));
            VARUNO_TRY(summary, apply_graphics_plan(*core, c.app(), plan_id, confirmed));
            return JsonText{backups::encode_backup_summary(summary)};
        },
        kBlocking);
    // The instance is read from the database: on the blocking pool.
    d.add(
        "start_game_monitoring",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(token, start_monitor_session(*core, id));
            return JsonText{nlohmann::json(token).dump()};
        },
        kBlocking);
    d.add(
        "sample_game_monitoring",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(token, c.args.text("token"));
            VARUNO_TRY(samples, sample_monitor_session(*core, token));
            return to_json_text(samples);
        },
        kBlocking);
    d.add("stop_game_monitoring", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(token, c.args.text("token"));
        stop_monitor_session(*core, token);
        return null_json();
    });
}

}  // namespace varuno::app
