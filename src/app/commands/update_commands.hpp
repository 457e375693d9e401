#pragma once
// The launcher's own update commands: the release check and its notice, and the package's
// preview, download and hand-off.
#include <optional>

#include "base/result.hpp"
#include "updates/update_state.hpp"

namespace varuno::app {
class Core;
class Dispatcher;
// The automatic release check: on this platform it answers with no status at once, asking
// nobody.
Result<std::optional<updates::UpdateStatus>> auto_check_launcher_update_body(Core& core);
// The forced check behind the platform gate, with Core's client settings and clock.
Result<updates::UpdateStatus> check_launcher_update_body(Core& core, bool include_preview);
// Empties the stored update result texts once the user has closed the notice.
Status dismiss_notice_body(Core& core);
// The self-update commands and their answers on this platform.
void register_update_commands(Dispatcher& dispatcher);
}  // namespace varuno::app
