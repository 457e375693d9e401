#include "app/commands/mod_update_commands.hpp"

#include <fmt/format.h>

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "app/mod_planning.hpp"
#include "instances/instance_store.hpp"
#include "mods/update_checks.hpp"

namespace varuno::app {

namespace {

mods::GuardCheck guard_check(const Core& core) {
    return [&core] { return data_guard_message(core); };
}

// The change as the page sent it; its array form carries every value of its scope.
Result<mods::PolicyChange> read_policy_change(const CommandArgs& args) {
    VARUNO_TRY(change, args.record<mods::PolicyChange>("change"));
    VARUNO_TRY(raw, args.record<nlohmann::ordered_json>("change"));
    if (raw.is_array() && raw.size() != 1 + mods::policy_change_arity(change))
        return fail(fmt::format("invalid args `change` for command `{}`: expected {} elements",
                                args.command(), 1 + mods::policy_change_arity(change)));
    return change;
}

}  // namespace

Result<mods::ModUpdatePolicy> save_mod_update_policy_body(Core& core, std::string_view instance_id,
                                                          const mods::PolicyChange& change) {
    VARUNO_TRY(lock, try_change_lock(core));
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(mods::load_update_policy(core.storage, instance.id));
    VARUNO_CHECK(mods::write_policy_change(core.storage, instance, change));
    auto saved = mods::load_update_policy(core.storage, instance.id);
    if (!saved) return fail(std::string(mods::message::policy_unreadable_after_save));
    return saved;
}

void register_mod_update_commands(Dispatcher& d) {
    d.add(
        "check_mod_update",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(file_name, c.args.text("fileName"));
            VARUNO_TRY(info, mods::check_mod_update_one(core->storage, core_catalog_reads(*core),
                                                        guard_check(*core), id, file_name));
            return to_json_text(info);
        },
        /*blocking=*/true);
    d.add(
        "check_mod_updates",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(rows, mods::check_mod_updates_all(core->storage, core_catalog_reads(*core),
                                                         guard_check(*core), id));
            return to_json_text(rows);
        },
        /*blocking=*/true);
    d.add("mod_update_policy", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(instance, instances::load_instance(core->storage, id));
        VARUNO_TRY(policy, mods::load_update_policy(core->storage, instance.id));
        return to_json_text(policy);
    });
    d.add("save_mod_update_policy", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(change, read_policy_change(c.args));
        VARUNO_TRY(policy, save_mod_update_policy_body(*core, id, change));
        return to_json_text(policy);
    });
}

}  // namespace varuno::app
