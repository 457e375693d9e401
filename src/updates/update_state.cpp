#include "updates/update_state.hpp"

namespace varuno::updates {

bool package_work_busy(const UpdateState& state) {
    std::lock_guard lock(state.mutex);
    return state.package_phase == "downloading" || state.package_phase == "verifying";
}

Failure windows_only_error() { return Failure(kWindowsOnlySentence); }

std::optional<UpdateStatus> update_status_body(const UpdateState& state, bool preview) {
    std::lock_guard lock(state.mutex);
    return preview ? state.preview_status : state.stable_status;
}

}  // namespace varuno::updates
