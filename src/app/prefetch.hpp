#pragma once
// The prefetch of another instance's game files as the rest of the system sees it: the change
// lock around the user's choice, and the checks and the installation that need Core.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "downloads/prefetch.hpp"

namespace varuno::app {

class Core;

// The body of `prefetch_game`: a main-thread command, so it tries the change lock.
Status prefetch_game_body(Core& core, std::string_view parent, const std::optional<std::string>& instance_id);

// The child job's work: refused while games or servers run or the parent's protection is gone;
// otherwise the instance's official files, download-only.
downloads::TaskOutcome run_prefetch(Core& core, const std::string& instance_id, const std::string& child_id,
                                    const downloads::JobControlPtr& child_control,
                                    const downloads::JobControl& parent_control);

}  // namespace varuno::app
