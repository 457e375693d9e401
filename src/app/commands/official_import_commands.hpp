#pragma once
// The import of an official launcher's installations: the folder scan, the reviewed plan and the
// copy job, with the guards and locks of Core around the area's work.

#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "official_import/plan.hpp"
#include "official_import/scan.hpp"

namespace varuno::app {
class Core;
class Dispatcher;

// Holds the file-work permit throughout; none when the folder dialog was closed.
Result<std::optional<official_import::OfficialScan>> scan_official_installations_body(
    Core& core, AppHandle& app, bool choose);
Result<official_import::OfficialImportPlan> plan_official_import_body(
    Core& core, const std::string& scan_id, const std::string& candidate_id,
    const official_import::ImportOptions& options);
// The checks on the main thread and the start of the copy job; answers the job's id.
Result<std::string> preflight_official_import(const std::shared_ptr<Core>& core,
                                              const std::string& plan_id, bool confirmed,
                                              bool game_closed);

// Attaches `scan_official_installations`, `plan_official_import` and
// `import_official_installation`.
void register_official_import_commands(Dispatcher& dispatcher);
}  // namespace varuno::app
