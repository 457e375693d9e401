#pragma once
// The text of a dedicated server's latest session: its buffered console lines while it has
// any, else the part of launcher-server.log after the last session header; with the crash
// report it names, masked. Reads only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "diagnostics/instance_log.hpp"

namespace varuno::diagnostics {

inline constexpr std::string_view kServerLogName = "launcher-server.log";
inline constexpr std::string_view kServerSessionHeader = "\n[Varuno server session ";

// The launcher's own console lines that tell only a server's state: the state line before each
// state word, and the end of a server found again after the launcher restarted.
inline constexpr std::string_view kServerStatePrefix = "[Varuno] 서버 상태: ";
inline constexpr std::string_view kFoundAgainExit =
    "서버가 종료되었습니다. 런처를 다시 시작한 뒤 찾은 서버라 종료 코드를 알 수 없습니다.";

// Whether a console holds any of the server's own output: a console of the launcher's state
// lines alone (a server found again holds nothing else) is read as no console.
bool holds_server_output(const std::vector<std::string>& console_lines);

// The latest session of the server in `server_dir`, or "실행 로그가 없습니다." when it has neither
// console output nor a log file.
Result<std::string> read_server_session_log(const std::filesystem::path& server_dir,
                                            const std::vector<std::string>& console_lines);

// The latest session for the diagnosis, from one read of the log file with `read_log_reads`:
// the text `read_server_session_log` answers, and the whole session kept behind a linked crash
// report. With console lines the whole session is the file's when the lines come from it, with
// only the console lines the file does not hold after it; else the console lines alone.
// With `before_session` (the server's new start is queued or installing, so it has begun no
// session in the file yet) a console that holds none of the file's lines goes after the file's
// session, which is the one the diagnosis reads, instead of standing alone.
Result<RunTexts> read_server_session_texts(const std::filesystem::path& server_dir,
                                           const std::vector<std::string>& console_lines,
                                           bool before_session = false);

// The file's session with, after it, the console lines it does not hold; none when no console
// line is one of its lines. The console's copies of the server's output are one run of the
// file's lines, each written to the file before it reaches the console; the launcher's own
// lines are the console's alone. The run is placed where it matches the most console lines,
// the latest such place, so a line the session repeats elsewhere stays where it is.
std::optional<std::string> join_console(std::string_view session,
                                        const std::vector<std::string>& console_lines);

}  // namespace varuno::diagnostics
