#pragma once
namespace varuno::app {
class Dispatcher;
// The self-update commands and their answers on this platform.
void register_update_commands(Dispatcher& dispatcher);
}  // namespace varuno::app
