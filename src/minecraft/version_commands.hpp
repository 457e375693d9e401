#pragma once
namespace varuno::app {
class Dispatcher;
}
namespace varuno::minecraft {
// Attaches `list_versions`.
void register_version_commands(app::Dispatcher& dispatcher);
}  // namespace varuno::minecraft
