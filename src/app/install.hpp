#pragma once
// The bodies of `install_instance` and `repair_instance`: guard, queue the job, hand it to the
// launch task.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "downloads/job.hpp"

namespace varuno::app {

class Core;

Result<downloads::Job> install_instance_body(const std::shared_ptr<Core>& core, std::string_view id, bool launch,
                                             bool allow_multiple, const std::optional<std::string>& preset);
Result<downloads::Job> repair_instance_body(const std::shared_ptr<Core>& core, std::string_view id);

}  // namespace varuno::app
