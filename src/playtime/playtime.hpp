#pragma once
// Play time: one row of `play_sessions` per game run, keyed by its run id. A session is opened
// when the game starts (or is re-attached after a restart), checkpointed every few seconds while
// it runs, closed "finished" when it ends, and marked "interrupted" at the next start when its
// game vanished unwatched. Elapsed time is counted on the system's uptime clock (whole seconds,
// platform::uptime_seconds), never on the wall clock, which only stamps `started`.
//
// For a game run:
//   start_play_session       after the game started and its run is in the running games
//   run_play_checkpoints     the loop of the session's own thread, "running" every 5 s
//   checkpoint_play_session  with "finished" when the game ended
// and at start-up interrupt_play_session (runs whose game is gone) and recover_play_sessions.
// None of these but the start-up pass and the summary ever stops a game: callers drop failures.

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"

namespace varuno::playtime {

inline constexpr std::size_t kRecentSessions = 20;
inline constexpr std::chrono::seconds kCheckpointInterval{5};

namespace state {
inline constexpr std::string_view running = "running";
inline constexpr std::string_view finished = "finished";
inline constexpr std::string_view interrupted = "interrupted";
}  // namespace state

struct InstancePlaytime {
    std::string id;
    std::string name;
    std::uint64_t seconds = 0;
    std::uint64_t sessions = 0;
    std::string last_played;

    static constexpr std::string_view record_name = "InstancePlaytime";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &InstancePlaytime::id),
                               record::field("name", &InstancePlaytime::name),
                               record::field("seconds", &InstancePlaytime::seconds),
                               record::field("sessions", &InstancePlaytime::sessions),
                               record::field("last_played", &InstancePlaytime::last_played));
    }
};

struct RecentSession {
    std::string name;
    std::string started;
    std::uint64_t seconds = 0;
    std::string state;

    static constexpr std::string_view record_name = "RecentSession";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &RecentSession::name),
                               record::field("started", &RecentSession::started),
                               record::field("seconds", &RecentSession::seconds),
                               record::field("state", &RecentSession::state));
    }
};

struct PlaytimeSummary {
    std::uint64_t total_seconds = 0;
    std::uint64_t session_count = 0;
    std::uint64_t interrupted = 0;
    std::vector<InstancePlaytime> instances;
    std::vector<RecentSession> recent;

    static constexpr std::string_view record_name = "PlaytimeSummary";
    static constexpr auto fields() {
        return std::make_tuple(record::field("total_seconds", &PlaytimeSummary::total_seconds),
                               record::field("session_count", &PlaytimeSummary::session_count),
                               record::field("interrupted", &PlaytimeSummary::interrupted),
                               record::field("instances", &PlaytimeSummary::instances),
                               record::field("recent", &PlaytimeSummary::recent));
    }
};

// A connection of its own to the launcher database, as every store operation opens one.
Result<platform::Database> open_play_database(const storage::StoragePaths& paths);

// Opens the run's session at `now` on the play-time clock with the instance's current name; a
// session of the run that exists already (a re-attached run) keeps its start and name and gains
// the time since its last checkpoint.
Status start_play_session(const storage::StoragePaths& paths, std::string_view run_id, std::string_view instance_id,
                          std::uint64_t now, std::chrono::system_clock::time_point started);

// Adds the time since the session's last checkpoint (never a negative amount) and sets its state.
// A session that is no longer running never changes again.
Status checkpoint_play_session(const storage::StoragePaths& paths, std::string_view run_id, std::uint64_t now,
                               std::string_view state);

// The run's game vanished while no launcher watched it: its session keeps its seconds.
void interrupt_play_session(const storage::StoragePaths& paths, std::string_view run_id);

// The loop of a running session's thread: `pause` (the checkpoint interval), then, while
// `still_running` says the run is still among the running games, a "running" checkpoint at
// `clock`. Ends when `still_running` answers false.
void run_play_checkpoints(const storage::StoragePaths& paths, std::string_view run_id,
                          const std::function<void()>& pause, const std::function<bool()>& still_running,
                          const std::function<std::uint64_t()>& clock);

// Start-up: every session still recorded as running whose run is not in `running_runs` (the
// runs just re-attached) becomes interrupted. The first failure stops it and is returned.
Status recover_play_sessions(const storage::StoragePaths& paths, const std::set<std::string>& running_runs);

Result<PlaytimeSummary> playtime_summary(const storage::StoragePaths& paths);

}  // namespace varuno::playtime
