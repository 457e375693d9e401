/*
 * Copies the progress out under its lock, for use without it.
 */
#include "updates/package_state.hpp"

namespace varuno::updates {

PackageStatus package_status(const PackageState& state) {
    std::lock_guard lock(state.progress_mutex);
    return state.progress;
}

}  // namespace varuno::updates
