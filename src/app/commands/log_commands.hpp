#pragma once
// `recent_log`: the masked text of an instance's most recent run.

namespace varuno::app {

class Dispatcher;

void register_log_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
