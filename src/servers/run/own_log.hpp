#pragma once
// The ready line of a server found again, read from the server's own log: logs/latest.log, and
// the compressed logs/*.log.gz the server's logger rolled it into since the run began.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "diagnostics/server_log.hpp"
#include "servers/run/server_marker.hpp"

namespace varuno::servers {

// What is read of the own log per look, and the longest line kept whole.
inline constexpr std::size_t kAdoptedLogChunk = 1024 * 1024;
inline constexpr std::size_t kAdoptedLineLimit = 64 * 1024;
// The rolled logs looked at, newest first, and what is read of each one at most.
inline constexpr std::size_t kRolledLogsRead = 16;
inline constexpr std::uint64_t kRolledLogLimit = 1024ull * 1024 * 1024;
inline constexpr std::string_view kRolledLogSuffix = ".log.gz";

// The server's own lines as it stops, one after the other, and how much of the log's end is read
// for them.
inline constexpr std::string_view kStoppingLine = "Stopping server";
inline constexpr std::string_view kSavingWorldsLine = "Saving worlds";
// What the server writes when it crashes before it runs its stop: the main loop's exception, a
// saved crash report, the game's and the plugin server's watchdogs.
inline constexpr std::string_view kCrashMarks[] = {
    "Encountered an unexpected exception", "crash report has been saved to",
    "Considering it to be crashed", "The server has stopped responding!"};
inline constexpr std::uint64_t kStopLinesRead = 1024 * 1024;

namespace sentence {
inline constexpr std::string_view adopted_exit_unknown = diagnostics::kFoundAgainExit;
}

// The ready line of one run in the server's own log (logs/latest.log). Most software begins the
// log anew when it starts, so a log last changed before the run's start is an earlier run's;
// software that appends to it wrote this run's lines past where the marker found the file.
// A logger that rolls the log over (at midnight, or at a size) compresses it into logs/ and
// begins a new latest.log: while the latest.log found is not the file the run began with, the
// rolled files written since the run's start are read too. The one the file the run began with
// became (rolled at the start, or later with this run's lines appended) is read past the place
// where the marker found it.
class OwnLogReadiness {
  public:
    OwnLogReadiness(const std::filesystem::path& folder, const ServerMarker& marker)
        : path_(folder / kServerOwnLog),
          run_start_(marker_run_start(marker)),
          started_with_(marker.own_log),
          start_known_(marker.started_at.has_value()) {}
    // Reads all the log gained since the last look; true once the run's ready line is in it.
    bool check();
    // Once check() has found the ready line and the server has ended: whether the log shows,
    // after that line, the server's own "Stopping server" and then its "Saving worlds", as a
    // server writes when it obeys a stop (its console's, or an operator's in the game) before it
    // exits by itself.
    bool stopped_itself() const;

  private:
    bool check_latest();
    bool check_rolled();
    // One rolled file read as it stands; true on this run's ready line. `whole` tells whether
    // it ended as a finished compressed file does.
    bool read_rolled(const std::filesystem::path& file, bool& whole);

    std::filesystem::path path_;
    std::chrono::system_clock::time_point run_start_;
    // The file the run began with, as the marker found it.
    std::optional<OwnLogStart> started_with_;
    // Whether the marker tells a run without an own log at its start from a marker of an older
    // launcher, which recorded neither.
    bool start_known_;
    bool seen_ = false;
    // Whether the latest.log read is still the file the run began with.
    bool started_file_ = false;
    std::uint64_t inode_ = 0;
    std::uint64_t offset_ = 0;
    std::string head_;  // the file's first bytes at the last look
    std::optional<std::int64_t> born_;
    std::string partial_;
    // Where the ready line ends, when check() found it in latest.log.
    std::optional<std::uint64_t> ready_end_;
    // The rolled files read, by name, size and time of change: one is never read twice.
    std::set<std::string> rolled_read_;
    // The logs folder as the last listing found it.
    std::string logs_looked_;
};

}  // namespace varuno::servers
