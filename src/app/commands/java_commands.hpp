#pragma once
// The Java commands: `discover_java`, `inspect_java` and `install_java`.

#include <cstdint>
#include <memory>

#include "base/result.hpp"
#include "downloads/job.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// Guards, then the job of key "runtime:{major}", whose attempt runs in the background.
Result<downloads::Job> install_java_body(const std::shared_ptr<Core>& core, std::uint32_t major);

void register_java_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
