#pragma once
// Run records: runs/<run id>.json ties a game run to its instance, its Java executable, the
// marker argument on its command line and, once known, its process id and start time. A record
// is written before the game starts and moved to runs/archive/ when the run ends; a launcher that
// starts while a game of an earlier launcher still runs finds it through its record.
//
// Lifecycle, for the launch:
//   write_run_record          before the process starts (a failure stops the launch)
//   record_run_pid            right after it started
//   archive_run_record        when it did not start, or when its game ended
// and at start-up scan_run_records, which archives the runs whose game is gone and hands back
// the ones to re-attach (see app/run_tracking.hpp, which joins them to Core).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "platform/process_table.hpp"
#include "storage/database.hpp"

namespace varuno::processes {

inline constexpr std::uint32_t kRunRecordSchema = 1;
inline constexpr std::size_t kRunRecordLimit = 16384;
inline constexpr std::string_view kRunMarkerPrefix = "-Dvaruno.run=";
inline constexpr std::string_view kRunsFolder = "runs";
inline constexpr std::string_view kArchiveFolder = "runs/archive";
// How often the process table is read while a re-attached game is watched.
inline constexpr std::chrono::milliseconds kReattachPoll{500};

namespace sentence {
inline constexpr const char* record_path = "실행 기록 경로 오류";
inline constexpr const char* too_large = "실행 추적 기록이 너무 큽니다.";
inline constexpr const char* unverifiable = "실행 추적 기록을 확인할 수 없습니다.";
inline constexpr const char* archive_path = "실행 기록 보관 경로 오류";
inline constexpr const char* already_archived = "이미 보관한 실행 기록입니다.";
}  // namespace sentence

// The texts of run tracking that the snapshot shows; each replaces the one before.
namespace notice {
inline constexpr const char* archive_failed = "실행 기록 보관을 마치지 못했습니다. 다음 시작 시 다시 확인합니다.";
inline constexpr const char* unreadable_records =
    "일부 실행 추적 기록을 확인하지 못했습니다. 손상된 기록은 보존했으며 다른 프로세스는 제어하지 않습니다.";
inline constexpr const char* reattached =
    "이전 런처에서 시작한 게임을 찾아 실행 상태를 복원했습니다. 게임 종료까지 환경 변경을 보류합니다.";
inline constexpr const char* follow_up_failed =
    "게임은 종료되었지만 이전 변경 기록의 복구가 필요합니다. 데이터 보호를 위해 변경을 보류합니다. 런처를 다시 "
    "시작해 확인해 주세요.";
}  // namespace notice

struct RunRecord {
    std::uint32_t schema = kRunRecordSchema;
    std::string job;         // the run id
    std::string instance;
    std::string executable;  // canonical absolute path of the Java executable
    std::string marker;      // kRunMarkerPrefix + run id
    std::optional<std::uint32_t> pid;
    std::optional<std::uint64_t> birth;  // process start, seconds since the epoch
    std::string created_at;
    // The process start as the kernel counts it, in clock ticks of the boot named beside it. Added
    // after the first records were written: a record without them is matched by its birth.
    std::optional<std::uint64_t> start_ticks;
    std::optional<std::string> boot_id;

    static constexpr std::string_view record_name = "Record";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("schema", &RunRecord::schema), record::field("job", &RunRecord::job),
            record::field("instance", &RunRecord::instance),
            record::field("executable", &RunRecord::executable),
            record::field("marker", &RunRecord::marker), record::field("pid", &RunRecord::pid),
            record::field("birth", &RunRecord::birth),
            record::field("created_at", &RunRecord::created_at),
            record::field("start_ticks", &RunRecord::start_ticks),
            record::field("boot_id", &RunRecord::boot_id));
    }
};

// The live process of a run; also what game monitoring tracks of a running game.
struct RunMatch {
    std::string instance;
    std::uint64_t started = 0;  // process start time from the process table
    std::uint32_t pid = 0;
};

std::string run_marker(std::string_view run_id);

// runs/<run id>.json under the data root; the run id must read as a UUID.
Result<std::filesystem::path> run_record_path(const storage::StoragePaths& paths, std::string_view run_id);

// Writes the record of a run about to start (no process id yet) and returns the marker argument
// that goes first on the game's command line. The instance must exist.
Result<std::string> write_run_record(const storage::StoragePaths& paths, std::string_view run_id,
                                     std::string_view instance_id, const std::filesystem::path& java,
                                     std::chrono::system_clock::time_point now);

// Adds the started child's id and its start (seconds, ticks and this boot's id), read from the
// child's own process table entry. The child must not have been reaped yet.
Status record_run_pid(const storage::StoragePaths& paths, std::string_view run_id, pid_t pid);

Result<RunRecord> read_run_record(const storage::StoragePaths& paths, std::string_view run_id);

// Moves the record to runs/archive/. No record is nothing to do; a failure leaves the record where
// it was (the caller shows notice::archive_failed and the next start tries again).
Status archive_run_record(const storage::StoragePaths& paths, std::string_view run_id);

bool same_executable(const std::filesystem::path& recorded, const std::filesystem::path& process_executable);
// Whether one process is the record's game: a known start time, the recorded process id and start
// when they are set (by ticks and boot id when the record has both, else by birth), the same
// executable and the marker among its arguments.
std::optional<RunMatch> match_run_process(const RunRecord& record, const platform::ProcessInfo& process);
// The one live process that matches; none when no process, or more than one, does.
std::optional<RunMatch> find_run_process(const RunRecord& record);

// Blocks until the re-attached game has ended (its process is gone or its id now names another
// process): true. Between looks it calls `pause` (one poll interval in production), and stops
// waiting with false when that answers false (the launcher is going away).
bool wait_reattached_exit(const RunMatch& match, const std::function<bool()>& pause);

struct ReattachedRun {
    std::string run_id;
    RunRecord record;
    RunMatch match;
};

struct RunScan {
    std::vector<ReattachedRun> reattached;
    bool unreadable = false;      // a record failed to read, or its instance is gone; kept in place
    bool archive_failed = false;  // a record of a finished run could not be archived
};

// The start-up pass over runs/: records whose game is gone are archived (with their play session
// marked interrupted when the first look found nothing), unreadable ones stay, and the runs whose
// game was found twice are returned to be re-attached. Fails only when the folder cannot be made
// or listed.
Result<RunScan> scan_run_records(const storage::StoragePaths& paths);

// Removes the natives folders instances/<id>/natives/<run id> whose run has no record left in
// runs/: their game has ended. Start-up runs it after scan_run_records. Failures are skipped:
// this is tidying only.
void remove_stale_natives(const storage::StoragePaths& paths);

}  // namespace varuno::processes
