#pragma once
namespace varuno::app {
class Dispatcher;
}
namespace varuno::downloads {
// Attaches `set_download_limit` and `control_job`.
void register_download_commands(app::Dispatcher& dispatcher);
}  // namespace varuno::downloads
