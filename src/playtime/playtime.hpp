#pragma once
// Play-time records: the summary the application snapshot shows, and the start-up pass that
// marks sessions of games that are gone as interrupted.

#include <cstdint>
#include <string>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"

namespace varuno::playtime {

inline constexpr std::size_t kRecentSessions = 20;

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

Result<PlaytimeSummary> playtime_summary(const storage::StoragePaths& paths);

// Marks every session still recorded as running as interrupted: no game of an earlier run is
// tracked any more.
Status recover_play_sessions(const storage::StoragePaths& paths);

}  // namespace varuno::playtime
