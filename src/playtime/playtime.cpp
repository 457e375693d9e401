#include "playtime/playtime.hpp"

#include <fmt/format.h>

#include "instances/instance_store.hpp"

namespace varuno::playtime {

namespace {

constexpr const char* kStartSql =
    "INSERT OR IGNORE INTO play_sessions(run,instance,name,started,checkpoint) VALUES(?1,?2,?3,?4,?5)";
constexpr const char* kCheckpointSql =
    "UPDATE play_sessions SET seconds=seconds+MAX(0,?1-checkpoint),checkpoint=MAX(checkpoint,?1),state=?2 "
    "WHERE run=?3 AND state='running'";
constexpr const char* kInterruptSql = "UPDATE play_sessions SET state='interrupted' WHERE run=?1 AND state='running'";
constexpr const char* kRunningSql = "SELECT run FROM play_sessions WHERE state='running'";
constexpr const char* kRecoverSql = "UPDATE play_sessions SET state='interrupted' WHERE run=?1";
constexpr const char* kTotalsSql =
    "SELECT COALESCE(SUM(seconds),0),COUNT(*),COALESCE(SUM(state='interrupted'),0) FROM play_sessions";
// The bare `name` beside MAX() comes from the row with the latest `started`: the instance's name
// at its most recent session.
constexpr const char* kPerInstanceSql =
    "SELECT instance,name,SUM(seconds),COUNT(*),MAX(started) FROM play_sessions GROUP BY instance "
    "ORDER BY SUM(seconds) DESC";
constexpr const char* kRecentSql =
    "SELECT name,started,seconds,state FROM play_sessions ORDER BY rowid DESC LIMIT 20";

// The clock's seconds as the database stores them (an integer column is signed).
std::int64_t stored(std::uint64_t seconds) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(seconds, INT64_MAX));
}

Result<std::uint64_t> unsigned_column(const platform::Statement& row, int column) {
    auto value = row.column_int64(column);
    if (value < 0) return fail(fmt::format("Integer {} out of range at index {}", value, column));
    return static_cast<std::uint64_t>(value);
}

}  // namespace

Result<platform::Database> open_play_database(const storage::StoragePaths& paths) {
    return storage::open_database(paths);
}

Status start_play_session(const storage::StoragePaths& paths, std::string_view run_id, std::string_view instance_id,
                          std::uint64_t now, std::chrono::system_clock::time_point started) {
    VARUNO_TRY(instance, instances::load_instance(paths, instance_id));
    {
        VARUNO_TRY(db, open_play_database(paths));
        VARUNO_TRY(insert, db.prepare(kStartSql));
        VARUNO_CHECK(insert.bind_text(1, run_id));
        VARUNO_CHECK(insert.bind_text(2, instance_id));
        VARUNO_CHECK(insert.bind_text(3, instance.name));
        VARUNO_CHECK(insert.bind_text(4, record::format_time(started)));
        VARUNO_CHECK(insert.bind_int64(5, stored(now)));
        VARUNO_CHECK(insert.run());
    }
    return checkpoint_play_session(paths, run_id, now, state::running);
}

Status checkpoint_play_session(const storage::StoragePaths& paths, std::string_view run_id, std::uint64_t now,
                               std::string_view state) {
    VARUNO_TRY(db, open_play_database(paths));
    VARUNO_TRY(update, db.prepare(kCheckpointSql));
    VARUNO_CHECK(update.bind_int64(1, stored(now)));
    VARUNO_CHECK(update.bind_text(2, state));
    VARUNO_CHECK(update.bind_text(3, run_id));
    return update.run();
}

void interrupt_play_session(const storage::StoragePaths& paths, std::string_view run_id) {
    auto db = open_play_database(paths);
    if (!db) return;
    auto update = db->prepare(kInterruptSql);
    if (!update || !update->bind_text(1, run_id)) return;
    (void)update->run();
}

void run_play_checkpoints(const storage::StoragePaths& paths, std::string_view run_id,
                          const std::function<void()>& pause, const std::function<bool()>& still_running,
                          const std::function<std::uint64_t()>& clock) {
    while (true) {
        pause();
        if (!still_running()) return;
        (void)checkpoint_play_session(paths, run_id, clock(), state::running);
    }
}

Status recover_play_sessions(const storage::StoragePaths& paths, const std::set<std::string>& running_runs) {
    VARUNO_TRY(db, open_play_database(paths));
    std::vector<std::string> runs;
    {
        VARUNO_TRY(select, db.prepare(kRunningSql));
        while (true) {
            VARUNO_TRY(row, select.step());
            if (!row) break;
            VARUNO_TRY(run, select.text_column(0));
            runs.push_back(std::move(run));
        }
    }
    VARUNO_TRY(update, db.prepare(kRecoverSql));
    for (const auto& run : runs) {
        if (running_runs.contains(run)) continue;
        VARUNO_CHECK(update.reset());
        VARUNO_CHECK(update.bind_text(1, run));
        VARUNO_CHECK(update.run());
    }
    return {};
}

Result<PlaytimeSummary> playtime_summary(const storage::StoragePaths& paths) {
    VARUNO_TRY(db, open_play_database(paths));
    PlaytimeSummary summary;
    {
        VARUNO_TRY(totals, db.prepare(kTotalsSql));
        VARUNO_TRY(row, totals.step());
        if (row) {
            VARUNO_TRY(total, unsigned_column(totals, 0));
            VARUNO_TRY(count, unsigned_column(totals, 1));
            VARUNO_TRY(interrupted, unsigned_column(totals, 2));
            summary.total_seconds = total;
            summary.session_count = count;
            summary.interrupted = interrupted;
        }
    }
    {
        VARUNO_TRY(per_instance, db.prepare(kPerInstanceSql));
        while (true) {
            VARUNO_TRY(row, per_instance.step());
            if (!row) break;
            VARUNO_TRY(seconds, unsigned_column(per_instance, 2));
            VARUNO_TRY(sessions, unsigned_column(per_instance, 3));
            summary.instances.push_back({per_instance.column_text(0), per_instance.column_text(1), seconds, sessions,
                                         per_instance.column_text(4)});
        }
    }
    {
        VARUNO_TRY(recent, db.prepare(kRecentSql));
        while (true) {
            VARUNO_TRY(row, recent.step());
            if (!row) break;
            VARUNO_TRY(seconds, unsigned_column(recent, 2));
            summary.recent.push_back({recent.column_text(0), recent.column_text(1), seconds, recent.column_text(3)});
        }
    }
    return summary;
}

}  // namespace varuno::playtime
