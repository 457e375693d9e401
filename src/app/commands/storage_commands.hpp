#pragma once
// The persistence commands that need Core: the bodies and their attachment to the dispatcher.

#include "base/result.hpp"
#include "storage/preferences.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// The body of `save_preferences`: the data guard, then the store, under Core's change lock.
Status save_preferences(Core& core, const storage::Preferences& preferences);

// Attaches the bodies of the persistence commands built so far.
void register_storage_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
