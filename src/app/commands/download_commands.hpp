#pragma once
// The download commands: the speed limit, a job's pause, resume and cancel, and a game's
// files fetched ahead of its first play.
namespace varuno::app {
class Dispatcher;
// Attaches `set_download_limit`, `control_job` and `prefetch_game`.
void register_download_commands(Dispatcher& dispatcher);
}  // namespace varuno::app
