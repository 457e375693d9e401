#pragma once
// The automatic backup scheduler started by the setup hook: once a minute, one pass over every
// instance and server writes the automatic snapshots that are due, trims the older ones and
// records the outcome in each target's status.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::app {

class Core;

inline constexpr std::chrono::milliseconds kBackupSchedulerPeriod{60'000};
inline constexpr std::int64_t kRetryPauseSeconds = 300;
inline constexpr std::string_view kAutomaticBackupEvent = "launcher:backup-auto";
inline constexpr std::string_view kAutomaticDescription = "자동 스냅샷";

namespace sentence {
inline constexpr std::string_view automatic_saved = "자동 스냅샷을 저장했습니다.";
inline constexpr std::string_view automatic_setting_error = "자동 백업 설정 오류: ";
inline constexpr std::string_view automatic_failed =
    "자동 백업에 실패했습니다. 기존 환경과 백업은 유지됩니다: ";
inline constexpr std::string_view automatic_retention_failed =
    "백업은 저장했으나 이전 자동 백업을 보관함으로 옮기지 못했습니다: ";
inline constexpr std::string_view automatic_pass_failed =
    "자동 백업 확인 중 오류가 발생했습니다. 런처는 계속 사용할 수 있습니다.";
}  // namespace sentence

// One attempted target of a pass; the payload of "launcher:backup-auto".
struct OperationResult {
    std::string kind;
    std::string id;
    std::string message;
    bool success = false;

    bool operator==(const OperationResult&) const = default;
    static constexpr std::string_view record_name = "OperationResult";
    static constexpr auto fields() {
        return std::make_tuple(record::field("kind", &OperationResult::kind),
                               record::field("id", &OperationResult::id),
                               record::field("message", &OperationResult::message),
                               record::field("success", &OperationResult::success));
    }
};

// One pass at `now` (seconds since the Unix epoch, UTC): the attempted targets in order, or
// the failure that ended the pass. A busy launcher ends the pass quietly, after noting the
// skip in the status of every due target left.
Result<std::vector<OperationResult>> run_scheduled_backups(Core& core, std::int64_t now);

// The failure text last announced per target ("kind:id") and for failed passes ("scheduler").
using NoticedFailures = std::map<std::string, std::string>;
// Emits a pass's events; a notice only when its text differs from the one last sent.
void report_backup_pass(AppHandle& app, NoticedFailures& noticed,
                        const Result<std::vector<OperationResult>>& pass);

// Runs a pass at once and then once per period (missed ticks are skipped, never caught up),
// holding Core only while a pass runs; ends at the first tick after Core is gone.
void run_backup_scheduler(std::shared_ptr<AppHandle> app, std::weak_ptr<Core> core,
                          std::chrono::milliseconds period = kBackupSchedulerPeriod);

}  // namespace varuno::app
