#include "app/events.hpp"

#include <thread>

#include <nlohmann/json.hpp>

#include "app/backup_scheduler.hpp"
#include "app/core.hpp"
#include "base/runtime.hpp"
#include "storage/data_move.hpp"
#include "downloads/job.hpp"
#include "storage/preferences.hpp"
#include "updates/update_state.hpp"

namespace varuno::app {

namespace {

std::string json_string(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The forwarding loop shared by the three channels. A receiver that fell behind goes on with
// the oldest message still held; the loop ends when every sender is gone. Each loop has its own
// thread because receiving blocks, and it must never hold a runtime worker.
template <class T, class F>
void forward(base::BroadcastReceiver<T> receiver, F handle) {
    std::thread([receiver = std::move(receiver), handle = std::move(handle)]() mutable {
        while (true) {
            auto got = receiver.recv();
            if (got.status == base::RecvStatus::closed) return;
            if (got.status == base::RecvStatus::value && got.value) handle(*got.value);
        }
    }).detach();
}

}  // namespace

void handle_notice_line(AppHandle& app, std::string_view line) {
    if (!app.has_main_window()) return;
    if (line.starts_with("ready:")) {
        app.emit(kNoticeEvent, json_string(line.substr(6)));
        app.window_op(WindowOp::request_attention);
    } else if (line.starts_with("notice:")) {
        app.emit(kNoticeEvent, json_string(line.substr(7)));
    } else if (line == "hide") {
        app.window_op(WindowOp::hide);
    } else if (line == "minimize") {
        app.window_op(WindowOp::minimize);
    } else if (line == "restore") {
        // Each step is tried even when an earlier one fails.
        app.window_op(WindowOp::show);
        app.window_op(WindowOp::unminimize);
        app.window_op(WindowOp::focus);
    }
}

void start_event_forwarding(const std::shared_ptr<Core>& core, const std::shared_ptr<AppHandle>& app) {
    // Every receiver is subscribed before its loop starts, so nothing sent after this is lost.
    forward(core->servers.lines().subscribe(), [app](const servers::ConsoleLine& line) {
        app->emit(kServerEvent, record::write(line));
    });
    forward(core->notice_tx.subscribe(), [app](const std::string& line) { handle_notice_line(*app, line); });
    for (const auto& notice : core->recovery_notices.copy())
        core->notice_tx.send("notice:" + notice);
    forward(core->downloads->subscribe(), [app](const downloads::Job& job) {
        app->emit(kJobEvent, record::write(job));
    });
    // The fourth task of the setup hook; it holds Core only weakly.
    run_backup_scheduler(app, core);
    // A move killed part-way leaves its staging copy beside the target, as large as the data.
    base::shared_runtime().spawn_blocking([app, weak = std::weak_ptr<Core>(core)] {
        auto app_data_dir = app->app_data_dir();
        auto held = weak.lock();
        if (!app_data_dir || !held) return;
        std::lock_guard guard(held->guard_lock);  // no move runs meanwhile
        storage::remove_abandoned_staging(*app_data_dir);
    });
}

CloseDecision decide_close(Core* core) {
    if (!core) return CloseDecision::close;
    bool busy = false;
    {
        std::lock_guard lock(core->running_games.mutex);
        busy = !core->running_games.value.empty();
    }
    busy = busy || core->servers.any_server_active();
    if (!busy) {
        for (const auto& job : core->downloads->list_jobs())
            if (downloads::is_active_status(job.status)) busy = true;
    }
    busy = busy || updates::package_work_busy(core->update) || core->protecting_data.load() ||
           core->update.handoff_pending.load();
    if (busy) return CloseDecision::refuse;
    auto preferences = storage::load_preferences(core->storage);
    if (preferences && preferences->close_to_tray) return CloseDecision::hide;
    return CloseDecision::close;
}

bool on_close_requested(Core* core, AppHandle& app) {
    switch (decide_close(core)) {
        case CloseDecision::refuse:
            app.emit(kNoticeEvent, json_string(kCloseRefusal));
            return false;
        case CloseDecision::hide:
            app.window_op(WindowOp::hide);
            return false;
        case CloseDecision::close:
            break;
    }
    return true;
}

}  // namespace varuno::app
