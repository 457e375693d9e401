#pragma once
namespace varuno::app {
class Dispatcher;
// Attaches `set_download_limit`, `control_job` and `prefetch_game`.
void register_download_commands(Dispatcher& dispatcher);
}  // namespace varuno::app
