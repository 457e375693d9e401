#include "app/commands/all_commands.hpp"

#include "app/commands/account_commands.hpp"
#include "app/commands/ai_commands.hpp"
#include "app/commands/backup_commands.hpp"
#include "app/commands/catalog_commands.hpp"
#include "app/commands/catalog_project_commands.hpp"
#include "app/commands/core_commands.hpp"
#include "app/commands/download_commands.hpp"
#include "app/commands/instance_commands.hpp"
#include "app/commands/instance_setting_commands.hpp"
#include "app/commands/java_commands.hpp"
#include "app/commands/launch_settings_commands.hpp"
#include "app/commands/loader_commands.hpp"
#include "app/commands/log_commands.hpp"
#include "app/commands/mod_commands.hpp"
#include "app/commands/official_import_commands.hpp"
#include "app/commands/optimization_commands.hpp"
#include "app/commands/server_commands.hpp"
#include "app/commands/server_run_commands.hpp"
#include "app/commands/skin_commands.hpp"
#include "app/commands/storage_commands.hpp"
#include "app/commands/storage_panel_commands.hpp"
#include "app/commands/update_commands.hpp"
#include "app/commands/version_commands.hpp"
#include "app/commands/mod_apply_commands.hpp"
#include "app/commands/mod_folder_commands.hpp"
#include "app/commands/mod_removal_commands.hpp"
#include "app/commands/resource_commands.hpp"
#include "app/commands/mod_plan_commands.hpp"
#include "app/commands/mod_update_commands.hpp"
#include "app/commands/pack_catalog_commands.hpp"
#include "app/commands/pack_compare_commands.hpp"
#include "app/commands/pack_export_commands.hpp"
#include "app/commands/pack_plan_commands.hpp"
#include "app/commands/pack_repair_commands.hpp"
#include "app/commands/pack_source_commands.hpp"
#include "app/commands/pack_tracking_commands.hpp"
#include "app/commands/social_commands.hpp"
#include "app/commands/world_commands.hpp"
#include "app/dispatcher.hpp"

namespace varuno::app {

void register_commands(Dispatcher& dispatcher) {
    register_core_commands(dispatcher);
    register_update_commands(dispatcher);
    register_storage_commands(dispatcher);
    register_storage_panel_commands(dispatcher);
    register_download_commands(dispatcher);
    register_version_commands(dispatcher);
    register_java_commands(dispatcher);
    register_instance_commands(dispatcher);
    register_instance_setting_commands(dispatcher);
    register_account_commands(dispatcher);
    register_world_commands(dispatcher);
    register_loader_commands(dispatcher);
    register_skin_commands(dispatcher);
    register_launch_settings_commands(dispatcher);
    register_log_commands(dispatcher);
    register_server_commands(dispatcher);
    register_server_run_commands(dispatcher);
    register_catalog_commands(dispatcher);
    register_catalog_project_commands(dispatcher);
    register_official_import_commands(dispatcher);
    register_backup_commands(dispatcher);
    register_mod_commands(dispatcher);
    register_mod_removal_commands(dispatcher);
    register_mod_apply_commands(dispatcher);
    register_mod_folder_commands(dispatcher);
    register_resource_commands(dispatcher);
    register_ai_commands(dispatcher);
    register_mod_plan_commands(dispatcher);
    register_mod_update_commands(dispatcher);
    register_optimization_commands(dispatcher);
    register_pack_source_commands(dispatcher);
    register_pack_compare_commands(dispatcher);
    register_pack_catalog_commands(dispatcher);
    register_pack_export_commands(dispatcher);
    register_pack_plan_commands(dispatcher);
    register_pack_tracking_commands(dispatcher);
    register_pack_repair_commands(dispatcher);
    register_social_commands(dispatcher);
}

}  // namespace varuno::app
