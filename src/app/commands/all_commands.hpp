#pragma once
// The command table: one call that attaches every command body to the dispatcher.
namespace varuno::app {
class Dispatcher;
// Attaches the body of every command built so far.
void register_commands(Dispatcher& dispatcher);
}  // namespace varuno::app
