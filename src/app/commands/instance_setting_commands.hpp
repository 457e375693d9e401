#pragma once
// `apply_instance_setting` (one reviewed memory or Java change) and `launch_conflicts` (which
// running games share an instance's data, asked before a launch).

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_settings.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// Runs as a task on the blocking pool: Java discovery comes first, then guard_lock is waited for
// and held for the checks and the write, during which nothing else is waited on.
Status apply_instance_setting_body(Core& core, std::string_view id, std::string_view revision,
                                   const instances::SettingChange& change, bool confirmed);

// The names of the running instances whose game data overlaps the instance's (its own name when
// it runs); empty when it may start without a warning.
Result<std::vector<std::string>> launch_conflicts_body(Core& core, std::string_view id);

void register_instance_setting_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
