#include "app/commands/instance_setting_commands.hpp"

#include <mutex>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "java/discovery.hpp"
#include "minecraft/java_requirement.hpp"
#include "optimization/memory_backup.hpp"

namespace varuno::app {

namespace {

constexpr bool kBlocking = true;

// The discovered 64-bit runtime at exactly this path, each Java asked in the instance's game
// folder, where the launch asks it.
Result<java::JavaRuntime> discovered_java(Core& core, std::string_view id, const std::string& path) {
    VARUNO_TRY(game_dir, instances::instance_game_dir(core.storage, id));
    const java::RunPlace place = java::run_place_in(game_dir);
    for (auto& runtime : java::find_java_runtimes(java::java_search_places(core.data_root()),
                                                  core.java_probes, java::kProbeDeadline, place))
        if (runtime.path == path && java::is_64bit_arch(runtime.arch)) return std::move(runtime);
    return fail(instances::sentence::not_discovered_java);
}

Status apply_java_change(Core& core, instances::Instance instance, const instances::JavaChange& change,
                         const std::optional<java::JavaRuntime>& runtime) {
    if (change.path == instance.java_path) return fail(instances::sentence::same_java);
    // The automatic choice is made at each launch and needs no version description now.
    if (runtime) {
        VARUNO_TRY(required, minecraft::java_requirement_of_version(core.storage, instance));
        if (runtime->major != required) return fail(instances::java_required_text(required));
    }
    instance.java_path = change.path;
    instance.updated_at = record::format_time(core.clock->system_now());
    return instances::upsert_instance(core.storage, instance);
}

}  // namespace

Status apply_instance_setting_body(Core& core, std::string_view id, std::string_view revision,
                                   const instances::SettingChange& change, bool confirmed) {
    if (!confirmed) return fail(instances::sentence::unconfirmed_change);
    VARUNO_CHECK(ensure_instance_changeable(core, id));
    std::optional<java::JavaRuntime> runtime;
    if (const auto* java = std::get_if<instances::JavaChange>(&change); java && !java->path.empty()) {
        VARUNO_TRY(found, discovered_java(core, id, java->path));
        runtime = std::move(found);
    }

    std::lock_guard lock(core.guard_lock);
    VARUNO_CHECK(ensure_instance_changeable(core, id));
    VARUNO_TRY(instance, instances::load_instance(core.storage, id));
    if (instance.updated_at != revision) return fail(instances::sentence::reviewed_record_changed);
    if (const auto* ram = std::get_if<instances::RamChange>(&change)) {
        VARUNO_CHECK(optimization::apply_memory_change(core.storage, id, revision, ram->mb, core.clock->system_now()));
        return {};
    }
    return apply_java_change(core, std::move(instance), std::get<instances::JavaChange>(change), runtime);
}

Result<std::vector<std::string>> launch_conflicts_body(Core& core, std::string_view id) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, id));
    return environment_conflicts(core, instance);
}

void register_instance_setting_commands(Dispatcher& d) {
    d.add(
        "apply_instance_setting",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(revision, c.args.text("revision"));
            VARUNO_TRY(change, c.args.record<instances::SettingChange>("change"));
            VARUNO_TRY(confirmed, c.args.flag("confirmed"));
            VARUNO_CHECK(apply_instance_setting_body(*core, id, revision, change, confirmed));
            return null_json();
        },
        kBlocking);
    d.add("launch_conflicts", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(names, launch_conflicts_body(*core, id));
        return to_json_text(names);
    });
}

}  // namespace varuno::app
