#pragma once
// The dedicated-server commands of a server process: start, console commands, restart, players
// and the connection check.

namespace varuno::app {

class Dispatcher;

void register_server_run_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
