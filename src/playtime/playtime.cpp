#include "playtime/playtime.hpp"

namespace varuno::playtime {

namespace {

std::uint64_t non_negative(std::int64_t v) { return v > 0 ? static_cast<std::uint64_t>(v) : 0; }

}  // namespace

Result<PlaytimeSummary> playtime_summary(const storage::StoragePaths& paths) {
    VARUNO_TRY(db, storage::open_database(paths));
    PlaytimeSummary summary;
    {
        VARUNO_TRY(totals, db.prepare("SELECT COALESCE(SUM(MAX(seconds, 0)), 0), COUNT(*), "
                                      "COALESCE(SUM(state = 'interrupted'), 0) FROM play_sessions"));
        VARUNO_TRY(row, totals.step());
        if (row) {
            summary.total_seconds = non_negative(totals.column_int64(0));
            summary.session_count = non_negative(totals.column_int64(1));
            summary.interrupted = non_negative(totals.column_int64(2));
        }
    }
    {
        // The name of an instance is the one of its latest session.
        VARUNO_TRY(per_instance,
                   db.prepare("SELECT instance, (SELECT name FROM play_sessions AS p WHERE p.instance = s.instance "
                              "ORDER BY started DESC LIMIT 1), SUM(MAX(seconds, 0)), COUNT(*), MAX(started) "
                              "FROM play_sessions AS s GROUP BY instance ORDER BY MAX(started) DESC"));
        while (true) {
            VARUNO_TRY(row, per_instance.step());
            if (!row) break;
            summary.instances.push_back({per_instance.column_text(0), per_instance.column_text(1),
                                         non_negative(per_instance.column_int64(2)),
                                         non_negative(per_instance.column_int64(3)), per_instance.column_text(4)});
        }
    }
    {
        VARUNO_TRY(recent, db.prepare("SELECT name, started, seconds, state FROM play_sessions "
                                      "ORDER BY started DESC LIMIT ?1"));
        VARUNO_CHECK(recent.bind_int64(1, static_cast<std::int64_t>(kRecentSessions)));
        while (true) {
            VARUNO_TRY(row, recent.step());
            if (!row) break;
            summary.recent.push_back({recent.column_text(0), recent.column_text(1),
                                      non_negative(recent.column_int64(2)), recent.column_text(3)});
        }
    }
    return summary;
}

Status recover_play_sessions(const storage::StoragePaths& paths) {
    VARUNO_TRY(db, storage::open_database(paths));
    VARUNO_TRY(update, db.prepare("UPDATE play_sessions SET state = 'interrupted' WHERE state = 'running'"));
    VARUNO_TRY(done, update.step());
    (void)done;
    return {};
}

}  // namespace varuno::playtime
