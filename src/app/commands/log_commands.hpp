#pragma once
// `recent_log`: the masked text of an instance's most recent run; `diagnose_instance` and
// `diagnose_server`: the findings of the rule-based diagnosis on the latest run's text.

namespace varuno::app {

class Dispatcher;

void register_log_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
