#pragma once
// The catalog search commands of the content screens and their cancellation.

namespace varuno::app {

class Dispatcher;

// `search_mods`, `search_resources`, `cancel_catalog_search`.
void register_catalog_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
