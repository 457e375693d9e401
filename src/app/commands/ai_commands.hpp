#pragma once
// The local AI helper's commands: `ai_scan`, `ai_install`, `ai_ask`, `ai_chat` and `ai_cancel`.

namespace varuno::app {

class Dispatcher;

void register_ai_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
