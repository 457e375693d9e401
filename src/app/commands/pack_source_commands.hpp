#pragma once
// The command that picks a pack file in a dialog and reads it as a pack source.

#include <optional>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "mods/packs/pack_source.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// The open dialog, then the inspection; none when the dialog was closed. Blocking.
Result<std::optional<mods::packs::PackSource>> choose_pack_import_body(Core& core, AppHandle& app);

// Attaches `choose_pack_import`.
void register_pack_source_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
