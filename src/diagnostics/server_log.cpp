#include "diagnostics/server_log.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/text.hpp"
#include "platform/safe_path.hpp"

namespace varuno::diagnostics {

namespace {

// The places a join tries at the most: a session of one line repeated cannot make it slow.
constexpr std::size_t kJoinPlacesTried = 4096;
// How far ahead in the file a console line is looked for.
constexpr std::size_t kJoinLookAhead = 8;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// Only the text after the last session header; a header cut open leaves the whole text.
std::string_view latest_session(std::string_view text) {
    if (const auto header = text.rfind(kServerSessionHeader); header != std::string_view::npos) {
        const std::string_view after = text.substr(header + kServerSessionHeader.size());
        if (const auto close = after.find("]\n"); close != std::string_view::npos)
            return after.substr(close + 2);
    }
    return text;
}

// The server's log file, or none when it has none.
Result<std::optional<std::filesystem::path>> log_file(const std::filesystem::path& server_dir) {
    VARUNO_TRY(file, platform::resolve_safe_path(server_dir, kServerLogName));
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::optional<std::filesystem::path>();
    return std::optional(std::move(file));
}

// The log file's latest session as the view shows it and whole, from one read; none when the
// server has no log file.
Result<std::optional<LogReads>> file_sessions(const std::filesystem::path& server_dir) {
    VARUNO_TRY(file, log_file(server_dir));
    if (!file) return std::optional<LogReads>();
    VARUNO_TRY(reads, read_log_reads(*file));
    return std::optional(LogReads{.tail = std::string(latest_session(reads.tail)),
                                  .bounded = std::string(latest_session(reads.bounded))});
}

// How many console lines from `first` on the file holds in order from `at` on; `held` marks
// them. Each is looked for a few lines ahead, where lines of the server's two output streams
// may have reached the file and the console in another order.
std::size_t held_from(const std::vector<std::string_view>& file, std::size_t at,
                      const std::vector<std::string>& console, std::size_t first,
                      std::vector<bool>& held) {
    std::fill(held.begin(), held.end(), false);
    std::size_t count = 0;
    for (std::size_t i = first; i < console.size() && at < file.size(); ++i) {
        const std::size_t end = std::min(file.size(), at + kJoinLookAhead);
        std::size_t found = at;
        while (found < end && file[found] != console[i]) ++found;
        if (found == end) continue;
        held[i] = true;
        count += !console[i].empty();
        at = found + 1;
    }
    return count;
}

}  // namespace

bool holds_server_output(const std::vector<std::string>& console_lines) {
    return std::any_of(console_lines.begin(), console_lines.end(), [](const std::string& line) {
        return !base::trim_white_space(line).empty() && !line.starts_with(kServerStatePrefix) &&
               line != kFoundAgainExit;
    });
}

std::optional<std::string> join_console(std::string_view session,
                                        const std::vector<std::string>& console_lines) {
    std::vector<std::string_view> file;
    for (std::string_view line : base::split_at(session, '\n')) file.push_back(base::trim_line_end(line));
    if (!session.empty() && session.back() == '\n') file.pop_back();
    // Where each console text first stands in the console, and how many lines from each on are
    // not blank: no place can hold more of them. A file line is tried against the first console
    // line of its text only; a later one could hold no more, and a console of repeated lines
    // would spend every try on one file line.
    std::unordered_map<std::string_view, std::size_t> first_in_console;
    std::vector<std::size_t> most(console_lines.size() + 1, 0);
    for (std::size_t i = console_lines.size(); i-- > 0;) {
        most[i] = most[i + 1] + !console_lines[i].empty();
        if (!console_lines[i].empty()) first_in_console[console_lines[i]] = i;
    }
    std::vector<bool> held(console_lines.size()), best_held;
    std::size_t best = 0, tried = 0;
    // The latest places first: the console holds the session's last lines.
    for (std::size_t at = file.size(); at-- > 0 && best < most[0] && tried < kJoinPlacesTried;) {
        const auto found = first_in_console.find(file[at]);
        if (found == first_in_console.end() || most[found->second] <= best) continue;
        ++tried;
        const std::size_t count = held_from(file, at, console_lines, found->second, held);
        if (count > best) {
            best = count;
            best_held = held;
        }
    }
    if (best == 0) return std::nullopt;
    std::string text(session);
    for (std::size_t i = 0; i < console_lines.size(); ++i) {
        if (best_held[i]) continue;
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += console_lines[i];
    }
    return text;
}

Result<std::string> read_server_session_log(const std::filesystem::path& server_dir,
                                            const std::vector<std::string>& console_lines) {
    if (holds_server_output(console_lines))
        return link_crash_report(server_dir, joined(console_lines), "server");
    VARUNO_TRY(file, log_file(server_dir));
    if (!file) return std::string(kNoLogText);
    VARUNO_TRY(text, read_log_tail(*file));
    return link_crash_report(server_dir, latest_session(text), "server");
}

Result<RunTexts> read_server_session_texts(const std::filesystem::path& server_dir,
                                           const std::vector<std::string>& console_lines,
                                           bool before_session) {
    auto sessions = file_sessions(server_dir);
    if (!holds_server_output(console_lines)) {
        VARUNO_TRY(session, std::move(sessions));
        if (!session) return RunTexts{std::string(kNoLogText), std::string(kNoLogText)};
        return link_crash_reports(server_dir, session->tail, session->bounded, "server");
    }
    // With console lines a file that cannot be read leaves them alone, as in the log view.
    const std::string console = joined(console_lines);
    std::optional<std::string> whole;
    if (sessions && *sessions) whole = join_console((*sessions)->bounded, console_lines);
    if (!whole && before_session && sessions && *sessions) {
        const auto after = [&](std::string text) {
            if (!text.empty() && text.back() != '\n') text += '\n';
            return text + console;
        };
        return link_crash_reports(server_dir, after((*sessions)->tail),
                                  after((*sessions)->bounded), "server");
    }
    return link_crash_reports(server_dir, console, whole ? *whole : console, "server");
}

}  // namespace varuno::diagnostics
