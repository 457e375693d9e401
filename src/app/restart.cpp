#include "app/restart.hpp"

#include <unistd.h>

#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "platform/child_environment.hpp"
#include "platform/files.hpp"

namespace varuno::app {

namespace {

constexpr std::size_t kCommandLineLimit = 1024 * 1024;

}  // namespace

Status restart_current_process() {
    auto cmdline =
        platform::read_whole_file("/proc/self/cmdline", kCommandLineLimit, kRestartFailedSentence);
    if (!cmdline || cmdline->empty()) return fail(kRestartFailedSentence);
    // The arguments are NUL-terminated strings laid end to end.
    if (cmdline->back() != '\0') cmdline->push_back('\0');
    std::vector<char*> argv;
    for (std::size_t at = 0; at < cmdline->size(); at = cmdline->find('\0', at) + 1)
        argv.push_back(cmdline->data() + at);
    argv.push_back(nullptr);
    // The new start sets the web view's own variables again, as ours rather than the user's.
    auto environment = platform::own_children_environment();
    ::execve("/proc/self/exe", argv.data(), environment.data());
    return fail(kRestartFailedSentence);
}

}  // namespace varuno::app
