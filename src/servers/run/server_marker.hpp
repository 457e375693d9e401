#pragma once
// The run marker of a server folder: the pid and start time of the server process this launcher
// started, written when it starts and removed when its end is recorded. A launcher that was
// killed finds its live servers again from it; the start time tells a reused pid apart. Backups
// leave it out, so a restore never brings an old one back.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <tuple>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::servers {

inline constexpr std::string_view kServerMarkerName = ".varuno-server-run.json";

struct ServerMarker {
    std::int64_t pid = 0;
    std::uint64_t start_time = 0;

    static constexpr std::string_view record_name = "ServerMarker";
    static constexpr auto fields() {
        return std::make_tuple(record::field("pid", &ServerMarker::pid),
                               record::field("start_time", &ServerMarker::start_time));
    }
};

Status write_server_marker(const std::filesystem::path& folder, pid_t pid);
void remove_server_marker(const std::filesystem::path& folder);
// The marker's process when it still runs as the same process; a stale marker is removed.
std::optional<ServerMarker> live_server_marker(const std::filesystem::path& folder);

}  // namespace varuno::servers
