#include "app/commands/core_commands.hpp"

#include "app/dispatcher.hpp"
#include "app/install.hpp"
#include "app/licenses.hpp"
#include "app/snapshot.hpp"

namespace varuno::app {

void register_core_commands(Dispatcher& d) {
    d.add("snapshot", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(snapshot, load_app_snapshot(*core));
        return to_json_text(snapshot);
    });
    d.add("open_license_notice", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(kind, c.args.text("kind"));
        VARUNO_CHECK(open_license_notice_body(*core, kind));
        return null_json();
    });
    d.add("install_instance", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(launch, c.args.flag("launch"));
        VARUNO_TRY(allow_multiple, c.args.optional_flag("allowMultiple"));
        VARUNO_TRY(preset, c.args.optional_text("preset"));
        // A task command: it may wait for the change lock.
        std::lock_guard lock(core->guard_lock);
        VARUNO_TRY(job, install_instance_body(core, id, launch, allow_multiple.value_or(false), preset));
        return to_json_text(job);
    }, /*blocking=*/true);
    d.add("repair_instance", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(job, repair_instance_body(core, id));
        return to_json_text(job);
    }, /*blocking=*/true);
}

}  // namespace varuno::app
