#pragma once
namespace varuno::app {
class Dispatcher;
// Attaches `list_versions`.
void register_version_commands(Dispatcher& dispatcher);
}  // namespace varuno::app
