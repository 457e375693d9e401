#pragma once
namespace varuno::app {
class Dispatcher;
}
namespace varuno::storage {
// Attaches the storage panel's commands: usage, details, opening folders, cleanup and moving
// the data root.
void register_storage_panel_commands(app::Dispatcher& dispatcher);
}  // namespace varuno::storage
