#include "app/mod_switching.hpp"

#include "app/core.hpp"
#include "app/guards.hpp"
#include "app/mod_apply.hpp"
#include "instances/instance_store.hpp"

namespace varuno::app {

Status set_mod_enabled(Core& core, std::string_view instance_id,
                       std::span<const std::string> file_names, bool enabled, bool shared_accepted,
                       const mods::SwitchFileOps& ops) {
    VARUNO_CHECK(ensure_storage_idle(core));
    VARUNO_TRY(instance, instances::load_instance(core.storage, instance_id));
    VARUNO_CHECK(recover_mod_install(core, instance_id));
    return mods::switch_mod_files(core.storage, instance, file_names, enabled, shared_accepted,
                                  ops);
}

}  // namespace varuno::app
