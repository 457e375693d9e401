#pragma once
// The launcher's release checks with Core's client settings and clock: the automatic one and
// the forced one behind the platform gate.

#include <optional>

#include "base/result.hpp"
#include "updates/update_state.hpp"

namespace varuno::app {

class Core;

// The automatic release check: on this platform it answers with no status at once, asking
// nobody.
Result<std::optional<updates::UpdateStatus>> auto_check_launcher_update_body(Core& core);
// The forced check behind the platform gate, with Core's client settings and clock.
Result<updates::UpdateStatus> check_launcher_update_body(Core& core, bool include_preview);

}  // namespace varuno::app
