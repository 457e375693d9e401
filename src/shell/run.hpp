#pragma once
// The start-up road of the desktop program: context, data folder, data root, window.

#include <cstdint>
#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace varuno::shell {

struct RunHooks {
    // Called on the main thread after each answered command of the page.
    std::function<void(const std::string& command)> on_reply;
    // Called on the main thread once the web view exists, before its page starts loading.
    std::function<void(WebKitWebView* view)> on_view;
};

// Runs the program; returns 0 after a normal end, otherwise the stage code of the failure
// (2 when the data-root line has already been printed).
std::uint8_t run(const RunHooks& hooks = {});

// Ends the event loop because of a fatal error; `run` then reports the stage reached.
void fatal_error(const std::string& text);

// The process entry shared by the program and its benchmark.
int program_main(int argc, char** argv, const RunHooks& hooks = {});

}  // namespace varuno::shell
