#pragma once
// The commands that apply reviewed mod plans: `install_mods`, `defer_mod_update`,
// `cancel_deferred_update`.

namespace varuno::app {

class Dispatcher;

void register_mod_apply_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
