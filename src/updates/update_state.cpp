/*
 * Answers questions about a running or finished self-update from the shared UpdateState. The two
 * status slots and the pending hand-off record are each read under their own mutex, while the
 * hand-off flag is atomic and can be tested without one.
 */
#include "updates/update_state.hpp"

namespace varuno::updates {

bool package_work_busy(const UpdateState& state) {
    const PackageStatus progress = package_status(state.package);
    return progress.phase == "downloading" || progress.phase == "verifying";
}

Failure windows_only_error() { return Failure(kWindowsOnlySentence); }

StatusSlot& status_slot(UpdateState& state, bool preview) {
    return preview ? state.preview_status : state.stable_status;
}

const StatusSlot& status_slot(const UpdateState& state, bool preview) {
    return preview ? state.preview_status : state.stable_status;
}

std::optional<UpdateStatus> update_status_body(const UpdateState& state, bool preview) {
    const StatusSlot& slot = status_slot(state, preview);
    std::lock_guard lock(slot.mutex);
    // An empty slot means no result of that kind is stored.
    if (!slot.value) return std::nullopt;
    return slot.value->status;
}

Result<UpdateNotice> update_notice_body(const UpdateState& state,
                                        const SettingReader& read_setting) {
    // The flag alone does not decide: if it is raised but the slot is empty, control falls through
    // to the stored texts.
    if (state.handoff_pending.load()) {
        std::lock_guard lock(state.pending_mutex);
        if (state.pending_update) return UpdateNotice{false, {}};
    }
    // The failure text is read first, so it hides any stored notice.
    VARUNO_TRY(failure, read_setting(kUpdateFailureKey));
    if (!failure.empty()) return UpdateNotice{true, std::move(failure)};
    VARUNO_TRY(notice, read_setting(kUpdateNoticeKey));
    return UpdateNotice{true, std::move(notice)};
}

Status ack_startup_body(UpdateState& state) {
    // Held while the marker is written, so the runtime cannot empty the slot halfway.
    std::lock_guard lock(state.pending_mutex);
    if (!state.pending_update) return {};
    return frontend_ready_marker(*state.pending_update);
}

}  // namespace varuno::updates
