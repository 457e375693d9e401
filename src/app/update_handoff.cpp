#include "app/update_handoff.hpp"

#include <cstdlib>
#include <thread>

#include "app/core.hpp"
#include "platform/safe_path.hpp"
#include "updates/handoff/runtime.hpp"

namespace varuno::app {

namespace {

constexpr std::chrono::milliseconds kPassInterval{200};
constexpr std::chrono::seconds kWatchLimit{90};

Result<std::filesystem::path> own_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(os_error_text(ec.value()));
    return path;
}

void end_program(AppHandle& app, int status) {
    if (!app.request_exit(status)) std::_Exit(status);
}

}  // namespace

Status handoff_runtime(const updates::PendingUpdate& record, Core& core) {
    updates::HandoffHost host{core.guard_lock, core.storage, core.update, own_executable};
    return updates::handoff_runtime(record, host);
}

void check_update_markers(AppHandle& app, const updates::PendingUpdate& record,
                          std::weak_ptr<Core> weak) {
    std::shared_ptr<base::Clock> clock;
    if (auto core = weak.lock()) clock = core->clock;
    if (!clock) return;
    const auto started = clock->now();
    for (;;) {
        auto core = weak.lock();
        if (!core) return;
        auto pass = [&]() -> Result<bool> {  // true: the program ends (rollback asked for)
            VARUNO_TRY(folder, updates::update_record_path(record.reference, record.root));
            if (record.recovery_start) return false;
            VARUNO_TRY(journal_path, updates::update_journal_path(record.root, record.reference));
            VARUNO_TRY(journal, updates::read_update_journal(journal_path));
            if (!(journal.reference == record.reference))
                return fail("업데이트 기록이 바뀌었습니다.");
            if (journal.phase != updates::UpdatePhase::committed) {
                VARUNO_TRY(rollback, platform::resolve_safe_path(folder, "rollback-request.json"));
                std::error_code ec;
                return std::filesystem::exists(rollback, ec);
            }
            VARUNO_CHECK(handoff_runtime(record, *core));
            if (app.has_main_window()) {
                app.window_op(WindowOp::show);
                app.window_op(WindowOp::focus);
            }
            return false;
        }();
        if (!pass) {
            (void)updates::write_update_text(record.root / updates::kStartErrorFileName,
                                             pass.error().message);
            return end_program(app, 1);
        }
        if (*pass) return end_program(app, 0);
        if (!record.recovery_start && !core->update.handoff_pending.load()) return;
        if (record.recovery_start && !record.note) return;
        if (clock->now() - started > kWatchLimit) return end_program(app, 1);
        core.reset();
        clock->sleep_for(kPassInterval);
    }
}

void start_handoff_thread(std::shared_ptr<AppHandle> app, updates::PendingUpdate record,
                          const std::shared_ptr<Core>& core) {
    core->update.handoff_pending.store(true);
    {
        std::lock_guard lock(core->update.pending_mutex);
        core->update.pending_update = record;
    }
    if (record.recovery_start) (void)handoff_runtime(record, *core);
    std::thread([app = std::move(app), record = std::move(record),
                 weak = std::weak_ptr<Core>(core)] {
        check_update_markers(*app, record, weak);
    }).detach();
}

}  // namespace varuno::app
