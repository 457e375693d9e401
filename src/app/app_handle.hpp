#pragma once
// What the back end may ask of the running application (the window shell, or a test's
// recording stand-in): pushing events to the page and operating the main window.

#include <string>
#include <string_view>

namespace varuno::app {

enum class WindowOp { hide, show, minimize, unminimize, focus, request_attention };

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // `payload_json` is complete JSON text; the shell hands it to the page as data.
    virtual void emit(std::string_view event, std::string payload_json) = 0;
    // Whether the window "main" exists.
    virtual bool has_main_window() { return false; }
    // Operates the window "main"; false when the operation could not be done.
    virtual bool window_op(WindowOp) { return false; }
};

}  // namespace varuno::app
