#pragma once
// The friends commands: the friends view, this launcher's friend code and the social actions.

namespace varuno::app {

class Dispatcher;

void register_social_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
