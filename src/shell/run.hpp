#pragma once
// The start-up road of the desktop program: context, data folder, data root, window.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/child_environment.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace varuno::shell {

struct RunHooks {
    // Called on the main thread after each answered command of the page.
    std::function<void(const std::string& command)> on_reply;
    // Called on the main thread once the web view exists, before its page starts loading.
    std::function<void(WebKitWebView* view)> on_view;
};

// Set at the start for the web view's processes only; the processes we start ourselves never see
// them. The web process's C allocator keeps a fixed trim threshold, so the memory a large free
// gives back is returned to the system instead of raising the threshold for good.
inline constexpr platform::EnvironmentVariable kWebViewVariables[] = {
    {"GLIBC_TUNABLES", "glibc.malloc.trim_threshold=131072"},
};

// Runs the program; returns 0 after a normal end, otherwise the stage code of the failure
// (2 when the data-root line has already been printed).
std::uint8_t run(const RunHooks& hooks = {});

// Ends the event loop because of a fatal error whose sentence says its cause; the report names
// the stage reached and that sentence.
void fatal_error(const std::string& text);

// The process entry shared by the program and its benchmark.
int program_main(int argc, char** argv, const RunHooks& hooks = {});

}  // namespace varuno::shell
