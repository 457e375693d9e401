#include "app/commands/java_commands.hpp"

#include <mutex>
#include <string>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "base/runtime.hpp"
#include "java/discovery.hpp"
#include "runtime_install/install_java.hpp"

namespace varuno::app {

Result<downloads::Job> install_java_body(const std::shared_ptr<Core>& core, std::uint32_t major) {
    // Held until the attempt has been started.
    std::lock_guard lock(core->guard_lock);
    if (auto refusal = data_guard_message(*core)) return fail(*refusal);
    auto& jobs = *core->downloads;
    VARUNO_TRY(created, jobs.create_job(std::string(downloads::key_prefix::runtime) + std::to_string(major)));
    auto job = jobs.find_job(created.id);
    // The attempt waits for its permit and at its checkpoint, so it runs on the blocking pool.
    base::shared_runtime().spawn_blocking([core, id = created.id, control = created.control, major] {
        auto installed = runtime_install::install_java_runtime(core->data_root(), *core->downloads, *control, id, major);
        core->downloads->finish_job(id, installed ? downloads::TaskOutcome{}
                                                  : std::unexpected(downloads::TaskError(installed.error())));
    });
    if (!job) return fail(sentence::no_runtime);
    return *job;
}

void register_java_commands(Dispatcher& d) {
    d.add("discover_java", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        return to_json_text(java::find_java_runtimes(core->data_root(), core->java_probes));
    }, /*blocking=*/true);
    d.add("inspect_java", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(path, c.args.text("path"));
        // The user asked to check this file: it is run again, whatever was kept.
        VARUNO_TRY(runtime, java::probe_java(path));
        return to_json_text(runtime);
    }, /*blocking=*/true);
    d.add("install_java", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(major, c.args.whole<std::uint32_t>("major"));
        VARUNO_TRY(job, install_java_body(core, major));
        return to_json_text(job);
    }, /*blocking=*/true);
}

}  // namespace varuno::app
