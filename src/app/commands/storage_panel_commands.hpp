#pragma once
// The storage panel's commands that need Core: cleanup and moving the data root run under the
// change lock with the data protected; the rest hand Core's pieces to the storage functions.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "storage/storage_cleanup.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// What interrupted work left outside downloads that no running work owns, for the "temporary"
// kind; `change_lock_held` when the caller holds guard_lock and has found the storage idle.
storage::CleanupLeftovers cleanup_leftovers(Core& core, bool change_lock_held);

// The body of `clean_storage`: holds guard_lock to the end and protecting_data while it works.
Result<std::uint64_t> clean_storage_body(Core& core, std::string_view kind, bool confirmed,
                                         const std::optional<std::vector<storage::CleanupItem>>& selected);

// The move under guard_lock and sign_in_lock with protecting_data set; the flag is cleared again
// on failure and stays set after success, until the restart.
Status migrate_storage_task(Core& core, AppHandle& app, const std::filesystem::path& app_data_dir,
                            std::string_view target);

// The body of `migrate_storage`: confirmation, the application data folder, the move, then the
// restart. Returns only on failure (or when a test's application handle records the restart).
Status migrate_storage(Core& core, AppHandle& app, std::string_view target, bool confirmed);

// Attaches the storage panel's commands: usage, details, opening folders, cleanup and moving
// the data root.
void register_storage_panel_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
