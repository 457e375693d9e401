#pragma once
namespace varuno::app {
class Dispatcher;
}
namespace varuno::updates {
// The self-update commands and their answers on this platform.
void register_update_commands(app::Dispatcher& dispatcher);
}  // namespace varuno::updates
