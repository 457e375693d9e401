#pragma once
// The loader commands and the loader step of an instance's job, with Core's pieces handed to the
// loader functions.

#include <optional>
#include <string_view>

#include "app/app_handle.hpp"

#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"
#include "instances/instance_record.hpp"
#include "loaders/loader_versions.hpp"

namespace varuno::app {

class Core;
class Dispatcher;

// Installs the instance's loader (nothing for vanilla) as a step of the job. Blocks its thread.
downloads::TaskOutcome install_instance_loader(Core& core, const instances::Instance& instance,
                                               std::string_view job_id, downloads::JobControl& control);

inline constexpr std::string_view kChooseOptifineTitle = "공식 OptiFine 설치 JAR 선택";

// Asks for an OptiFine installer and imports it under the file-operation lock; none when the
// dialog was cancelled.
Result<std::optional<loaders::LoaderVersion>> choose_optifine_body(Core& core, AppHandle& app);

// Attaches `list_loader_versions`, `choose_optifine` and `open_loader_website`.
void register_loader_commands(Dispatcher& dispatcher);

}  // namespace varuno::app
