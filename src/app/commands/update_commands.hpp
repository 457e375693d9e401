#pragma once
// The launcher's own update commands: the release check and its notice, and the package's
// preview, download and hand-off.

#include "base/result.hpp"

namespace varuno::app {
class Core;
class Dispatcher;
// Empties the stored update result texts once the user has closed the notice.
Status dismiss_notice_body(Core& core);
// The self-update commands and their answers on this platform.
void register_update_commands(Dispatcher& dispatcher);
}  // namespace varuno::app
