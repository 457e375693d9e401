#pragma once
// The backups as Core runs them: the context the backups area works in (Core's storage, space
// and steps, the servers' settings recovery, the notices) and the start-up recovery of
// interrupted restores and snapshots.

#include <string>

#include "backups/snapshot_record.hpp"
#include "base/result.hpp"

namespace varuno::app {
class Core;

// What the backups area needs of Core.
backups::BackupContext backup_context(Core& core);
// A backup's write that the disk refused for room, told as a job tells it: the data folder whose
// disk is full, never the system's words. Any other failure stays as it is.
Failure told_full_disk(const Core& core, Failure failure);
template <class T>
Result<T> with_full_disk_told(const Core& core, Result<T> result) {
    if (!result) return std::unexpected(told_full_disk(core, std::move(result).error()));
    return result;
}
// A start-up recovery's notice, kept once for the page.
void add_recovery_notice(Core& core, std::string notice);
// Settles every restore journal left on disk; a journal that cannot be settled stays, becomes a
// notice and blocks only its own target. Fails only when the backups folder cannot be read.
Status recover_backup_restores(Core& core);
// Start-up: the recovery above (unless games of an earlier run are still being tracked), then
// the staging left by interrupted snapshots and restores is removed.
void recover_backups_at_start(Core& core);

}  // namespace varuno::app
