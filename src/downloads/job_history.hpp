#pragma once
// The job history: every job change is kept in the table job_history of launcher.sqlite3 so the
// job list survives a restart. Each operation opens its own short-lived connection.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/text.hpp"
#include "downloads/job.hpp"
#include "storage/database.hpp"

namespace varuno::downloads {

// Shorter than the store's timeout: a save happens at every job change and must not hold the
// job list for long.
inline constexpr std::chrono::milliseconds kHistoryBusyTimeout{250};
inline constexpr std::size_t kHistoryRowsRead = 200;
inline constexpr std::size_t kHistoryFinishedKept = 200;
inline constexpr std::size_t kHistoryMaxJsonBytes = 65536;
inline constexpr std::size_t kHistoryMaxKeyBytes = 100;
inline constexpr std::size_t kHistoryMaxPhaseBytes = 64;
inline constexpr std::size_t kHistoryMaxMessageChars = 4096;

// An import that never reached its rows is undone at the next start (nothing of it is reused);
// one that did has left its instance.
inline constexpr std::string_view kImportInterrupted =
    "이전 런처가 가져오기를 마치기 전에 종료되었습니다. 마치지 못한 가져오기의 파일은 "
    "정리했습니다. 인스턴스 목록을 확인한 뒤 필요하면 다시 가져와 주세요.";

struct HistoryListing {
    std::vector<Job> jobs;  // newest first
    bool some_unreadable = false;
};

// Creates the table when missing and returns the database file to use from then on.
Result<std::filesystem::path> open_job_history(const storage::StoragePaths& paths);

// Inserts or replaces the job's row (its first creation time is kept), then prunes finished rows
// beyond the newest 200. The stored message is masked and cut; the caller's job is not touched.
Status save_job_history(const std::filesystem::path& database, const Job& job);

// The newest rows, valid ones normalised for a new run (active jobs become interrupted);
// unreadable rows are skipped, flagged and left in the table.
Result<HistoryListing> list_job_history(const std::filesystem::path& database);

using base::cut_chars;

}  // namespace varuno::downloads
