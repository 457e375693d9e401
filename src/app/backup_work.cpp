#include "app/backup_work.hpp"

#include <algorithm>

#include "app/core.hpp"
#include "backups/restore_journal.hpp"
#include "backups/snapshot_create.hpp"
#include "downloads/no_space.hpp"
#include "servers/server_settings.hpp"

namespace varuno::app {

Failure told_full_disk(const Core& core, Failure failure) {
    if (!downloads::is_no_space(failure)) return failure;
    return Failure(downloads::no_space_sentence(core.data_root(), std::nullopt));
}

void add_recovery_notice(Core& core, std::string notice) {
    std::lock_guard lock(core.recovery_notices.mutex);
    auto& held = core.recovery_notices.value;
    if (std::ranges::find(held, notice) == held.end()) held.push_back(notice);
}

backups::BackupContext backup_context(Core& core) {
    backups::BackupContext context;
    context.storage = core.storage;
    context.volume = [&core](const std::filesystem::path& path) { return core.volume_space(path); };
    context.at_step = [&core](std::string_view step, const std::filesystem::path& subject) {
        core.at_step(step, subject);
    };
    context.recover_server_settings = [&core](std::string_view id) {
        return servers::recover_server_settings(core.storage, id);
    };
    // Before the page listens, a notice waits with the start-up's.
    context.notice = [&core](std::string sentence) {
        if (core.notice_tx.send("notice:" + sentence) == 0)
            add_recovery_notice(core, std::move(sentence));
    };
    return context;
}

Status recover_backup_restores(Core& core) {
    VARUNO_TRY(failures, backups::recover_interrupted_restore(backup_context(core)));
    for (const auto& failure : failures)
        add_recovery_notice(core, backups::recovery_notice(failure));
    return {};
}

void recover_backups_at_start(Core& core) {
    if (core.recovering_runs.load() == 0) {
        if (auto recovered = recover_backup_restores(core); !recovered)
            add_recovery_notice(core, recovered.error().message);
    }
    backups::sweep_snapshot_staging(core.storage);
    backups::sweep_restore_stages(backup_context(core));
}

}  // namespace varuno::app
