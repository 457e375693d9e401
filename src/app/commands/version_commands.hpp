#pragma once
// The version commands: the official list, and the review, import and listing of custom versions.

#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "custom_versions/custom_version_review.hpp"
#include "custom_versions/custom_version_store.hpp"

namespace varuno::app {
class Core;
class Dispatcher;

// The picked file reviewed and kept for consent; none when the dialog was cancelled.
Result<std::optional<custom_versions::ReviewSummary>> choose_custom_version_body(Core& core, AppHandle& app);
// The reviewed version stored after consent, under the change lock.
Result<custom_versions::CustomVersionEntry> import_custom_version_body(Core& core, const std::string& id,
                                                                       bool confirmed);

// Attaches `list_versions`, `list_custom_versions`, `choose_custom_version` and `import_custom_version`.
void register_version_commands(Dispatcher& dispatcher);
}  // namespace varuno::app
