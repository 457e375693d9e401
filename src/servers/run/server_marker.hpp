#pragma once
// The run marker of a server folder: the pid and start time of the server process this launcher
// started, written when it starts and removed when its end is recorded. A launcher that was
// killed finds its live servers again from it; the start time tells a reused pid apart. Backups
// leave it out, so a restore never brings an old one back.
//
// The marker is made durable before the process starts, without a pid (pending), and completed
// once the pid is known. A pending marker left by a launcher killed in between still finds its
// server: the one process of the recorded Java, working in the server folder, started after the
// marker was written in this boot of the system.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::servers {

inline constexpr std::string_view kServerMarkerName = ".varuno-server-run.json";
// The server's own log in its folder, which a server found again is read from.
inline constexpr std::string_view kServerOwnLog = "logs/latest.log";

// Where the server's own log stood just before the start: software that appends to it rather
// than beginning it anew writes this run's lines past `size` of that same file. A log begun anew
// in place, or made again under a reused inode, keeps the place but not the first bytes
// (`head`, a digest of the first `kOwnLogHead` bytes or fewer) nor, where the file system keeps
// one, the birth time. Markers of older launchers have neither.
struct OwnLogStart {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::optional<std::string> head;
    std::optional<std::int64_t> born;  // nanoseconds since the epoch

    static constexpr std::string_view record_name = "OwnLogStart";
    static constexpr auto fields() {
        return std::make_tuple(record::field("device", &OwnLogStart::device),
                               record::field("inode", &OwnLogStart::inode),
                               record::field("size", &OwnLogStart::size),
                               record::omit_none("head", &OwnLogStart::head),
                               record::omit_none("born", &OwnLogStart::born));
    }
};

// How much of the log's beginning tells one log from another begun anew.
inline constexpr std::size_t kOwnLogHead = 4096;

// The first min(`size`, kOwnLogHead) bytes of the open log; none when they cannot be read.
std::optional<std::string> own_log_head(int fd, std::uint64_t size);
// The open file's birth time where the file system gives one.
std::optional<std::int64_t> own_log_birth(int fd);

struct ServerMarker {
    std::int64_t pid = 0;  // 0 while pending
    std::uint64_t start_time = 0;
    // Written by the pending marker; markers of older launchers have none.
    std::optional<std::string> java;           // canonical path of the Java executable
    std::optional<std::uint64_t> since_ticks;  // boot clock ticks just before the start
    std::optional<std::string> boot_id;
    // The wall clock just before the start, in nanoseconds since the epoch: the server's own log
    // counts from then on.
    std::optional<std::int64_t> started_at;
    // None when there was no own log yet.
    std::optional<OwnLogStart> own_log;
    // The start's job, given back to the launcher that finds the server again.
    std::optional<std::string> job;

    static constexpr std::string_view record_name = "ServerMarker";
    static constexpr auto fields() {
        return std::make_tuple(record::field("pid", &ServerMarker::pid),
                               record::field("start_time", &ServerMarker::start_time),
                               record::omit_none("java", &ServerMarker::java),
                               record::omit_none("since_ticks", &ServerMarker::since_ticks),
                               record::omit_none("boot_id", &ServerMarker::boot_id),
                               record::omit_none("started_at", &ServerMarker::started_at),
                               record::omit_none("own_log", &ServerMarker::own_log),
                               record::omit_none("job", &ServerMarker::job));
    }
};

// When the marker's run began on the wall clock: its `started_at`, else (a marker of an older
// launcher) its process's start second.
std::chrono::system_clock::time_point marker_run_start(const ServerMarker& marker);

// The own log of a server folder as it stands now: none when it is not a plain file.
std::optional<OwnLogStart> own_log_start(const std::filesystem::path& folder);

// The pending marker of the start `job`, synced, before the server process starts.
Result<ServerMarker> write_pending_server_marker(const std::filesystem::path& folder,
                                                 const std::filesystem::path& java,
                                                 std::string_view job);
// The marker completed with the started process, synced.
Status write_server_marker(const std::filesystem::path& folder, ServerMarker marker, pid_t pid);
void remove_server_marker(const std::filesystem::path& folder);
// The marker's process when it still runs as the same process (a pending marker's process found
// and its marker completed); a stale marker is removed.
std::optional<ServerMarker> live_server_marker(const std::filesystem::path& folder);

}  // namespace varuno::servers
