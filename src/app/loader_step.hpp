#pragma once
// The loader step of an instance's job, with Core's pieces handed to the loader functions.

#include <string_view>

#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"
#include "instances/instance_record.hpp"

namespace varuno::app {

class Core;

// Installs the instance's loader (nothing for vanilla) as a step of the job. Blocks its thread.
downloads::TaskOutcome install_instance_loader(Core& core, const instances::Instance& instance,
                                               std::string_view job_id, downloads::JobControl& control);

}  // namespace varuno::app
