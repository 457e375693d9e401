#include "app/backup_scheduler.hpp"

#include <boost/asio/steady_timer.hpp>
#include <limits>
#include <span>

#include "app/backup_work.hpp"
#include "app/core.hpp"
#include "app/events.hpp"
#include "app/guards.hpp"
#include "backups/automatic_backup.hpp"
#include "backups/backup_target.hpp"
#include "base/failure_text.hpp"
#include "backups/restore_journal.hpp"
#include "backups/snapshot_create.hpp"
#include "base/runtime.hpp"

namespace varuno::app {

namespace {

using Target = std::pair<std::string, std::string>;

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return out;
}

// Due when on, when the interval since the last success has passed and when the retry pause
// since the last attempt is over. A time after `now` means the clock was set back: it no longer
// holds the target back.
bool attempt_due(const backups::AutomaticStatus& status, std::int64_t now) {
    if (!status.policy.enabled) return false;
    const auto interval = std::int64_t(status.policy.interval_hours) * 3600;
    if (status.last_success && *status.last_success <= now &&
        saturating_sub(now, *status.last_success) < interval)
        return false;
    if (status.last_attempt && *status.last_attempt <= now &&
        saturating_sub(now, *status.last_attempt) < kRetryPauseSeconds)
        return false;
    return true;
}

// The busy launcher's refusal, kept in the status of every due target it holds back.
Status record_skips(Core& core, std::span<const Target> targets, std::int64_t now,
                    const std::string& refusal) {
    for (const auto& [kind, id] : targets) {
        auto status = backups::load_backup_status(core.storage, kind, id);
        if (!status || !attempt_due(*status, now)) continue;
        status->skipped = backups::Skip{now, refusal};
        VARUNO_CHECK(backups::write_backup_status(core.storage, kind, id, *status));
    }
    return {};
}

// Steps of one due target with its attempt already stored; the caller holds guard_lock.
Result<OperationResult> attempt_target(Core& core, const Target& target,
                                       backups::AutomaticStatus status, std::int64_t now) {
    const auto& [kind, id] = target;
    VARUNO_TRY(protection, protect_idle_storage(core));
    const auto context = backup_context(core);
    // An interrupted restore of this target is settled before its folder is copied.
    auto snapshot = [&]() -> Result<backups::Summary> {
        VARUNO_CHECK(backups::recover_target_restores(context, kind, id));
        return backups::create_snapshot(context,
                                        {kind, id, std::string(kAutomaticDescription), true},
                                        [](std::uint64_t, std::uint64_t, std::string_view) {});
    }();
    OperationResult entry{kind, id, {}, false};
    if (!snapshot) {
        entry.message =
            std::string(sentence::automatic_failed) + told_full_disk(core, snapshot.error()).message;
        status.last_error = entry.message;
    } else {
        status.last_success = now;
        status.skipped.reset();
        auto retired = backups::retire_automatic_snapshots(core.storage, kind, id,
                                                           status.policy.keep, snapshot->id);
        if (!retired) {
            entry.message =
                std::string(sentence::automatic_retention_failed) + retired.error().message;
            status.last_error = entry.message;
        } else {
            status.last_error.clear();
            entry.message = std::string(sentence::automatic_saved);
            entry.success = true;
        }
    }
    VARUNO_CHECK(backups::write_backup_status(core.storage, kind, id, status));
    return entry;
}

std::int64_t seconds_now(Core& core) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               core.clock->system_now().time_since_epoch())
        .count();
}

}  // namespace

Result<std::vector<OperationResult>> run_scheduled_backups(Core& core, std::int64_t now) {
    VARUNO_TRY(targets, backups::list_backup_targets(core.storage));
    std::vector<OperationResult> entries;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& [kind, id] = targets[i];
        std::lock_guard lock(core.guard_lock);
        if (auto idle = ensure_storage_idle(core); !idle) {
            VARUNO_CHECK(
                record_skips(core, std::span(targets).subspan(i), now, idle.error().message));
            return entries;
        }
        auto status = backups::load_backup_status(core.storage, kind, id, true);
        if (!status) {
            entries.push_back(
                {kind, id, std::string(sentence::automatic_setting_error) + status.error().message,
                 false});
            continue;
        }
        if (!attempt_due(*status, now)) continue;
        status->last_attempt = now;
        VARUNO_CHECK(backups::write_backup_status(core.storage, kind, id, *status));
        VARUNO_TRY(entry, attempt_target(core, targets[i], std::move(*status), now));
        entries.push_back(std::move(entry));
    }
    return entries;
}

void report_backup_pass(AppHandle& app, NoticedFailures& noticed,
                        const Result<std::vector<OperationResult>>& pass) {
    const auto notice = [&](const std::string& key, const std::string& text) {
        auto it = noticed.find(key);
        if (it != noticed.end() && it->second == text) return;
        app.emit(kNoticeEvent, nlohmann::json(text).dump());
        noticed[key] = text;
    };
    if (!pass) {
        notice("scheduler",
               base::with_cause(sentence::automatic_pass_failed, pass.error().message));
        return;
    }
    // A pass that ran again announces its next failure, whatever the last one said.
    noticed.erase("scheduler");
    for (const auto& entry : *pass) {
        const auto key = entry.kind + ":" + entry.id;
        if (entry.success)
            noticed.erase(key);
        else
            notice(key, entry.message);
        app.emit(kAutomaticBackupEvent, record::write(entry));
    }
}

namespace {

struct Scheduler : std::enable_shared_from_this<Scheduler> {
    Scheduler(std::shared_ptr<AppHandle> a, std::weak_ptr<Core> c, std::chrono::milliseconds every)
        : app(std::move(a)),
          core(std::move(c)),
          period(every),
          timer(base::shared_runtime().workers().get_executor()),
          next(std::chrono::steady_clock::now()) {}

    void arm() {
        timer.expires_at(next);
        timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->tick();
        });
    }

    void tick() {
        auto held = core.lock();
        if (!held) return;
        // Passes never overlap: the next tick is armed only when this pass has ended.
        base::shared_runtime().spawn_blocking(
            [self = shared_from_this(), held = std::move(held)]() mutable {
                Result<std::vector<OperationResult>> pass = fail(std::string("pass did not run"));
                try {
                    pass = run_scheduled_backups(*held, seconds_now(*held));
                } catch (const std::exception& error) {
                    pass = fail(std::string(error.what()));
                }
                held.reset();
                report_backup_pass(*self->app, self->noticed, pass);
                const auto now = std::chrono::steady_clock::now();
                do self->next += self->period;
                while (self->next <= now);
                self->arm();
            });
    }

    std::shared_ptr<AppHandle> app;
    std::weak_ptr<Core> core;
    std::chrono::milliseconds period;
    boost::asio::steady_timer timer;
    std::chrono::steady_clock::time_point next;
    NoticedFailures noticed;  // touched only by the one pass running at a time
};

}  // namespace

void run_backup_scheduler(std::shared_ptr<AppHandle> app, std::weak_ptr<Core> core,
                          std::chrono::milliseconds period) {
    std::make_shared<Scheduler>(std::move(app), std::move(core), period)->arm();
}

}  // namespace varuno::app
