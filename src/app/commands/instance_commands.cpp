#include "app/commands/instance_commands.hpp"

#include <mutex>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"

namespace varuno::app {

namespace {

constexpr bool kBlocking = true;

// guard_lock taken without waiting; empty when another change holds it.
std::unique_lock<std::mutex> try_guard_lock(Core& core) { return std::unique_lock(core.guard_lock, std::try_to_lock); }

Status data_guard(const Core& core) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    return {};
}

}  // namespace

Result<instances::Instance> create_instance_body(Core& core, const instances::InstanceInput& input) {
    VARUNO_CHECK(data_guard(core));
    auto lock = try_guard_lock(core);
    if (!lock) return fail(guard_busy_sentence(core));
    VARUNO_CHECK(data_guard(core));
    return instances::create_instance_record(core.storage, input, core.clock->system_now());
}

Result<instances::Instance> update_instance_body(Core& core, std::string_view id,
                                                 const instances::InstanceInput& input) {
    auto lock = try_guard_lock(core);
    if (!lock) return fail(guard_busy_sentence(core));
    VARUNO_CHECK(data_guard(core));
    VARUNO_CHECK(ensure_instance_changeable(core, id));
    return instances::update_instance_record(core.storage, id, input, core.clock->system_now());
}

Status delete_instance_body(Core& core, std::string_view id, bool confirmed) {
    auto lock = try_guard_lock(core);
    if (!lock) return fail(guard_busy_sentence(core));
    VARUNO_CHECK(data_guard(core));
    VARUNO_CHECK(ensure_instance_changeable(core, id));
    return instances::delete_instance_record(core.storage, id, confirmed);
}

Result<instances::Instance> clone_instance_body(Core& core, std::string_view id) {
    std::lock_guard lock(core.guard_lock);
    VARUNO_CHECK(ensure_instance_changeable(core, id));
    return instances::clone_instance_record(core.storage, id, core.clock->system_now());
}

void register_instance_commands(Dispatcher& d) {
    d.add("create_instance", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(input, c.args.record<instances::InstanceInput>("input"));
        VARUNO_TRY(created, create_instance_body(*core, input));
        return to_json_text(created);
    });
    d.add("update_instance", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(input, c.args.record<instances::InstanceInput>("input"));
        VARUNO_TRY(updated, update_instance_body(*core, id, input));
        return to_json_text(updated);
    });
    d.add("delete_instance", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(confirmed, c.args.flag("confirmed"));
        VARUNO_CHECK(delete_instance_body(*core, id, confirmed));
        return null_json();
    });
    d.add(
        "clone_instance",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(copy, clone_instance_body(*core, id));
            return to_json_text(copy);
        },
        kBlocking);
    d.add("set_instance_favorite", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(favorite, c.args.flag("favorite"));
        VARUNO_CHECK(data_guard(*core));
        VARUNO_CHECK(storage::set_favorite_instance(core->storage, id, favorite));
        return null_json();
    });
    d.add("open_instance_folder", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(folder, instances::instance_game_dir(core->storage, id));
        VARUNO_CHECK(core->open_path(folder));
        return null_json();
    });
}

}  // namespace varuno::app
