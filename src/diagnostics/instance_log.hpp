#pragma once
// The text of an instance's most recent run: its game, loader and task logs (the tail of each)
// with the crash report the game log names, masked before it is shown. Reads only.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::diagnostics {

inline constexpr std::string_view kNoLogText = "실행 로그가 없습니다.";
// A run whose files are all empty and whose failure record is among them: that record is written
// whole at a failure, so an empty one was never written (a full disk, most often).
inline constexpr std::string_view kUnwrittenLogText =
    "이 실행의 로그를 기록하지 못했습니다. 데이터 폴더가 있는 디스크의 여유 공간을 확인해 주세요.";
inline constexpr std::size_t kLogTailBytes = 65'536;
inline constexpr std::size_t kCrashReportLimit = 2'097'152;
inline constexpr std::size_t kCrashReportHead = 98'304;
inline constexpr std::size_t kCrashNameLimit = 160;
// What the diagnosis reads of each log file: all of it up to 16 MiB, else its first and last
// 8 MiB, so that a cause printed early in a long session is still found.
inline constexpr std::size_t kDiagnosisReadBytes = 16 * 1024 * 1024;

// The last 64 KiB of a file, decoded as UTF-8 with replacement.
Result<std::string> read_log_tail(const std::filesystem::path& file);

// One read of a log file for the diagnosis: its last `tail` bytes, as `read_log_tail` gives
// them, and the whole file up to `limit` bytes, else its first and last `limit` / 2 bytes joined
// by a newline; both decoded as UTF-8 with replacement.
struct LogReads {
    std::string tail;
    std::string bounded;
};
Result<LogReads> read_log_reads(const std::filesystem::path& file, std::size_t limit = kDiagnosisReadBytes,
                                std::size_t tail = kLogTailBytes);

// A run as the log view shows it and the whole of it that the diagnosis searches, both masked.
struct RunTexts {
    std::string shown;
    std::string searched;
};

// The path text of the first line that names a crash report.
std::optional<std::string> find_crash_report_path(std::string_view text);

// The report's file name when it is a crash report of `kind` ("client" or "server") or the
// loader's report ("fml"), which either writes.
std::optional<std::string> check_crash_report_name(std::string_view path_text, std::string_view kind);

// The masked text with the named crash report of `dir`/crash-reports in front (and the last
// `behind` characters of the text after it), or a note behind when it cannot be linked or read.
// Never fails.
std::string link_crash_report(const std::filesystem::path& dir, std::string_view text, std::string_view kind,
                              std::size_t behind = kLogTailBytes);

// The run's tail (`shown`, keeping its last 64 KiB behind a report) and its whole text
// (`searched`, kept whole), each linked and masked once; a report both name is read once.
RunTexts link_crash_reports(const std::filesystem::path& dir, std::string_view shown, std::string_view searched,
                            std::string_view kind);

// The latest run's log files under `data_root`/logs for instance `id` (its game folder is
// `game_dir`), or "실행 로그가 없습니다.".
Result<std::string> read_run_logs(const std::filesystem::path& data_root, std::string_view id,
                                  const std::filesystem::path& game_dir);

// The same run for the diagnosis, each file read once with `read_log_reads`: the text
// `read_run_logs` answers, and the whole run kept behind a linked crash report.
Result<RunTexts> read_run_texts(const std::filesystem::path& data_root, std::string_view id,
                                const std::filesystem::path& game_dir);

}  // namespace varuno::diagnostics
