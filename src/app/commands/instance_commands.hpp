#pragma once
// The instance commands: create, update, delete and clone under guard_lock with the change
// guards, and favourites and opening the game folder without them. The window's thread never
// waits for guard_lock: a main-thread command that finds it held answers with the guard sentence.

#include <string_view>

#include "base/result.hpp"
#include "instances/lifecycle.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

Result<instances::Instance> create_instance_body(Core& core, const instances::InstanceInput& input);
Result<instances::Instance> update_instance_body(Core& core, std::string_view id,
                                                 const instances::InstanceInput& input);
Status delete_instance_body(Core& core, std::string_view id, bool confirmed);
// Runs on the blocking pool, so it may wait for guard_lock through a whole data copy.
Result<instances::Instance> clone_instance_body(Core& core, std::string_view id);

void register_instance_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
