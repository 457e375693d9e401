#pragma once
// Forwarding of server lines, job changes and notice lines to the page, and the window close
// guard.

#include <memory>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"

namespace varuno::app {

class Core;

inline constexpr const char* kJobEvent = "launcher:job";
inline constexpr const char* kServerEvent = "launcher:server";
inline constexpr const char* kNoticeEvent = "launcher:notice";
inline constexpr const char* kCloseRefusal =
    "게임과 다운로드·업데이트 파일 작업을 마친 뒤 런처를 닫아 주세요. 창 최소화는 가능합니다.";

// Interprets one notice line: "ready:" and "notice:" texts and the window words.
void handle_notice_line(AppHandle& app, std::string_view line);

// Subscribes to the server, notice and job channels and forwards them until they close, then
// starts the automatic backup scheduler: the four long-lived tasks of the setup hook.
void start_event_forwarding(const std::shared_ptr<Core>& core, const std::shared_ptr<AppHandle>& app);

enum class CloseDecision { close, refuse, hide };

// Decides a close request of the main window. Without Core (not registered yet) it closes.
CloseDecision decide_close(Core* core);

// The window-event handler's close path: refuses with a notice, hides, or lets it close.
// Returns true when the close may proceed.
bool on_close_requested(Core* core, AppHandle& app);

}  // namespace varuno::app
