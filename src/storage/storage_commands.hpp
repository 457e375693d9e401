#pragma once
namespace varuno::app {
class Dispatcher;
}
namespace varuno::storage {
// Attaches the bodies of the persistence commands built so far.
void register_storage_commands(app::Dispatcher& dispatcher);
}  // namespace varuno::storage
