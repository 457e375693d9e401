#include "resources/resource_switch.hpp"

#include "platform/safe_path.hpp"
#include "resources/resource_download.hpp"

namespace varuno::resources {

Status toggle_resource_file(const storage::StoragePaths& paths, std::string_view instance_id,
                            std::string_view kind, std::string_view name, const StepHook& at_step) {
    VARUNO_CHECK(resource_file_name(name));
    VARUNO_TRY(folder, resolve_resource_folder(paths, instance_id, kind, true));
    VARUNO_TRY(source, join_resource_name(folder, name));
    VARUNO_CHECK(check_resource_zip_file(source));
    const std::string new_name = switched_name(name);
    if (!resource_file_name(new_name)) return fail(std::string(sentence::name_too_long_to_switch));
    VARUNO_TRY(target, platform::resolve_safe_path(folder, new_name));
    if (path_exists(target)) return fail(std::string(sentence::kept_same_name));
    if (at_step) at_step("resource-move", target);
    return move_keeping_target(source, target);
}

}  // namespace varuno::resources
