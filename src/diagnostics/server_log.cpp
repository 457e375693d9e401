#include "diagnostics/server_log.hpp"

#include <sys/stat.h>

#include "diagnostics/instance_log.hpp"
#include "platform/safe_path.hpp"

namespace varuno::diagnostics {

Result<std::string> read_server_session_log(const std::filesystem::path& server_dir,
                                            const std::vector<std::string>& console_lines) {
    if (!console_lines.empty()) {
        std::string joined;
        for (const auto& line : console_lines) {
            if (!joined.empty()) joined += '\n';
            joined += line;
        }
        return link_crash_report(server_dir, joined, "server");
    }
    VARUNO_TRY(file, platform::resolve_safe_path(server_dir, kServerLogName));
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::string(kNoLogText);
    VARUNO_TRY(tail, read_log_tail(file));
    std::string_view session = tail;
    // Each start appends a header; a header cut open by the tail leaves the whole tail.
    if (const auto header = session.rfind(kServerSessionHeader); header != std::string_view::npos) {
        const std::string_view after = session.substr(header + kServerSessionHeader.size());
        if (const auto close = after.find("]\n"); close != std::string_view::npos)
            session = after.substr(close + 2);
    }
    return link_crash_report(server_dir, session, "server");
}

}  // namespace varuno::diagnostics
