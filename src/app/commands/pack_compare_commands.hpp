#pragma once
// The command that compares a pack source with an instance's mods.

namespace varuno::app {

class Dispatcher;

// Attaches `compare_pack`.
void register_pack_compare_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
