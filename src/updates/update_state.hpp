#pragma once
// The self-update state kept in Core. On Linux no package work or hand-off ever runs,
// so most of it stays empty; the commands still answer so every caller gets a clear reply.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::updates {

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

struct UpdateState {
    mutable std::mutex mutex;
    std::optional<UpdateStatus> stable_status;
    std::optional<UpdateStatus> preview_status;
    std::string package_phase = "idle";
    std::atomic<bool> cancel_requested{false};
};

// True while a package is being downloaded or verified.
bool package_work_busy(const UpdateState& state);

Failure windows_only_error();

std::optional<UpdateStatus> update_status_body(const UpdateState& state, bool preview);

}  // namespace varuno::updates
