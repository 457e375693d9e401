#pragma once
// The self-update state kept in Core. On Linux no package work or hand-off ever runs,
// so most of it stays empty; the commands still answer so every caller gets a clear reply.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/record.hpp"
#include "base/result.hpp"
#include "updates/handoff_records.hpp"
#include "updates/package_state.hpp"

namespace varuno::updates {

// Self-update runs only where the launcher runs on Windows; nothing at run time opens it.
#ifdef _WIN32
inline constexpr bool kSelfUpdateEnabled = true;
#else
inline constexpr bool kSelfUpdateEnabled = false;
#endif

inline constexpr const char* kWindowsOnlySentence =
    "이 플랫폼은 Windows용 런처 업데이트를 사용할 수 없습니다.";

struct UpdateStatus {
    bool preview = false;
    std::string status;
    std::optional<std::string> version;
    std::optional<std::string> published_at;
    std::string notes;
    std::string checked_at;
    std::optional<std::string> release_page;  // kept, never written

    static constexpr std::string_view record_name = "UpdateStatus";
    static constexpr auto fields() {
        return std::make_tuple(record::field("preview", &UpdateStatus::preview),
                               record::field("status", &UpdateStatus::status),
                               record::field("version", &UpdateStatus::version),
                               record::field("published_at", &UpdateStatus::published_at),
                               record::field("notes", &UpdateStatus::notes),
                               record::field("checked_at", &UpdateStatus::checked_at));
    }
};

// What the page shows after an update: whether the hand-off is over, and the result text.
struct UpdateNotice {
    bool ready = true;
    std::string message;

    static constexpr std::string_view record_name = "UpdateNotice";
    static constexpr auto fields() {
        return std::make_tuple(record::field("ready", &UpdateNotice::ready),
                               record::field("message", &UpdateNotice::message));
    }
};

inline constexpr const char* kUpdateFailureKey = "launcher_update_failure";
inline constexpr const char* kUpdateNoticeKey = "launcher_update_notice";

// The stored text of a settings key, empty when it was never written.
using SettingReader = std::function<Result<std::string>(std::string_view key)>;

// A stored release-check result and when it was stored, on the monotonic clock.
struct CachedStatus {
    std::chrono::steady_clock::time_point taken_at;
    UpdateStatus status;
};

struct StatusSlot {
    mutable std::mutex mutex;
    std::optional<CachedStatus> value;
};

struct UpdateState {
    // One release check at a time; held until the check has stored its outcome.
    std::mutex check_lock;
    StatusSlot stable_status;
    StatusSlot preview_status;

    // An open hand-off: the start-up's record, and the flag raised until the runtime completes it.
    // No start-up on this platform supplies one.
    mutable std::mutex pending_mutex;
    std::optional<PendingUpdate> pending_update;
    std::atomic<bool> handoff_pending{false};

    PackageState package;
};

// True while a package is being downloaded or verified.
bool package_work_busy(const UpdateState& state);

Failure windows_only_error();

// The slot of a check with previews (`preview`) or without them.
StatusSlot& status_slot(UpdateState& state, bool preview);
const StatusSlot& status_slot(const UpdateState& state, bool preview);

// The stored result of that kind, whatever its age.
std::optional<UpdateStatus> update_status_body(const UpdateState& state, bool preview);

// Not ready while a hand-off is open; then the stored failure text, else the stored notice
// text. A store failure is the answer.
Result<UpdateNotice> update_notice_body(const UpdateState& state,
                                        const SettingReader& read_setting);

// Writes the page's start-up marker when a hand-off record is held; nothing otherwise.
Status ack_startup_body(UpdateState& state);

}  // namespace varuno::updates
