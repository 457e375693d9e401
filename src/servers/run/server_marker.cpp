#include "servers/run/server_marker.hpp"

#include <unistd.h>

#include "platform/files.hpp"
#include "platform/process_table.hpp"
#include "platform/safe_path.hpp"

namespace varuno::servers {

namespace {
constexpr std::size_t kMarkerLimit = 4096;
}

Status write_server_marker(const std::filesystem::path& folder, pid_t pid) {
    const ServerMarker marker{pid, platform::process_start_time(pid)};
    return platform::write_file_atomic(folder / kServerMarkerName, record::write(marker));
}

void remove_server_marker(const std::filesystem::path& folder) {
    ::unlink((folder / kServerMarkerName).c_str());
}

std::optional<ServerMarker> live_server_marker(const std::filesystem::path& folder) {
    auto text = platform::read_whole_file(folder / kServerMarkerName, kMarkerLimit, "");
    if (!text) return std::nullopt;
    auto marker = record::read<ServerMarker>(*text);
    if (marker && marker->pid > 0 && marker->start_time != 0 &&
        platform::process_start_time(static_cast<pid_t>(marker->pid)) == marker->start_time)
        return *marker;
    remove_server_marker(folder);
    return std::nullopt;
}

}  // namespace varuno::servers
