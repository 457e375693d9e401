/*
 * Closes a hand-off under the work lock in a fixed order: settings, pending file, state in memory.
 * A failing step returns at once, so the flag is lowered last, after all else has succeeded.
 */
#include "updates/handoff/runtime.hpp"

#include <cerrno>
#include <cstdio>

#include "platform/safe_path.hpp"

namespace varuno::updates {

Status handoff_runtime(const PendingUpdate& record, HandoffHost& host) {
    std::lock_guard work(host.work_lock);
    if (!record.recovery_start) {
        for (const char* key : {"launcher_update_ready", kUpdateFailureKey, kUpdateNoticeKey})
            VARUNO_CHECK(storage::put_setting(host.storage, key, ""));
        VARUNO_TRY(executable, host.own_executable());
        VARUNO_CHECK(check_executable_path(executable));
    }
    VARUNO_TRY(pending, read_pending_update(record.root));
    // A file naming another attempt is left in place.
    if (pending && *pending == record.reference) {
        VARUNO_TRY(path, platform::resolve_safe_path(record.root, kPendingFileName));
        if (std::remove(path.c_str()) != 0) return fail_os();
    }
    // A recovery start with a note keeps its pending record in memory.
    if (!(record.recovery_start && record.note)) {
        std::lock_guard lock(host.state.pending_mutex);
        host.state.pending_update.reset();
    }
    host.state.handoff_pending.exchange(false);
    return {};
}

}  // namespace varuno::updates
