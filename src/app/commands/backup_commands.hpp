#pragma once
// The backup commands: create, list, remove and restore snapshots of an instance's game folder
// or a server's folder, and open the backups folder. The changing ones wait for guard_lock on
// the blocking pool and hold protecting_data while they work.

#include <string_view>

#include "backups/automatic_backup.hpp"
#include "backups/mod_comparison.hpp"
#include "backups/snapshot_record.hpp"
#include "base/result.hpp"

namespace varuno::app {

class AppHandle;
class Core;
class Dispatcher;

Result<backups::Summary> create_backup_body(Core& core, AppHandle& app, std::string_view kind,
                                            std::string_view id, std::string_view description);
Status remove_backup_body(Core& core, std::string_view kind, std::string_view id,
                          std::string_view backup_id, bool confirmed);
Result<std::string> restore_backup_body(Core& core, AppHandle& app, std::string_view kind,
                                        std::string_view id, std::string_view backup_id,
                                        bool confirmed, bool offline_accepted);

Result<backups::AutomaticStatus> automatic_backup_status_body(Core& core, std::string_view kind,
                                                              std::string_view id);
Result<backups::AutomaticStatus> save_backup_policy(Core& core, std::string_view kind,
                                                    std::string_view id,
                                                    const backups::Policy& policy, bool confirmed);

// Refused while anything could change the folder or the snapshots; then only reads.
Result<backups::BackupModDiff> compare_backup_mods_body(Core& core, std::string_view id,
                                                        std::string_view backup_id);

void register_backup_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
