#include "app/release_checks.hpp"

#include "app/core.hpp"
#include "updates/release_check.hpp"

namespace varuno::app {

namespace {

updates::ReleaseCheckContext release_check_context(const Core& core) { return {core.http_options, core.clock}; }

}  // namespace

Result<std::optional<updates::UpdateStatus>> auto_check_launcher_update_body(Core& core) {
    if constexpr (!updates::kSelfUpdateEnabled) {
        (void)core;
        return std::nullopt;
    } else {
        VARUNO_TRY(status, updates::check_release(core.update, release_check_context(core),
                                                  updates::latest_release_url(), false, false));
        return status;
    }
}

Result<updates::UpdateStatus> check_launcher_update_body(Core& core, bool include_preview) {
    return updates::check_release(core.update, release_check_context(core),
                                  include_preview ? updates::release_list_url() : updates::latest_release_url(),
                                  include_preview, true);
}

}  // namespace varuno::app
