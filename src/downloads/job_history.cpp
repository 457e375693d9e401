#include "downloads/job_history.hpp"

#include <string>

#include "base/record.hpp"
#include "base/text.hpp"
#include "platform/safe_path.hpp"
#include "base/uuid.hpp"
#include "diagnostics/mask_secrets.hpp"
#include "platform/sqlite.hpp"

namespace varuno::downloads {

namespace {

constexpr std::string_view kDatabaseFile = "launcher.sqlite3";

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS job_history(id TEXT PRIMARY KEY,json TEXT NOT NULL,created TEXT "
    "NOT NULL);";
constexpr std::string_view kUpsert =
    "INSERT INTO job_history VALUES(?1,?2,?3) ON CONFLICT(id) DO UPDATE SET json=excluded.json";
// Keeps the newest finished rows. Active rows, rows whose game or server may still run and rows
// that are not valid JSON fall outside the selection and are never deleted.
constexpr std::string_view kPrune =
    "DELETE FROM job_history WHERE id IN (SELECT id FROM job_history WHERE CASE WHEN "
    "json_valid(json) THEN json_extract(json,'$.status') END IN "
    "('completed','failed','cancelled','interrupted') AND CASE WHEN json_valid(json) THEN "
    "json_extract(json,'$.phase') END NOT IN ('game_running','server_starting') ORDER BY created "
    "DESC,id DESC LIMIT -1 OFFSET 200)";
constexpr std::string_view kList =
    "SELECT id,json FROM job_history ORDER BY created DESC,id DESC LIMIT 200";

static_assert(kHistoryFinishedKept == 200 && kHistoryRowsRead == 200,
              "the statements above spell these limits out");

std::string stored_message(std::string_view text) {
    return cut_chars(diagnostics::mask_secrets(text), kHistoryMaxMessageChars);
}

// A stored row that passes every check, normalised for this run; nothing when it is rejected.
std::optional<Job> accepted_job(std::string_view row_id, std::string_view json) {
    if (json.size() > kHistoryMaxJsonBytes) return std::nullopt;
    auto read = record::read<Job>(json);
    if (!read) return std::nullopt;
    Job job = std::move(*read);
    if (!base::parse_uuid(job.id)) return std::nullopt;
    if (job.id != row_id || job.instance_id.size() > kHistoryMaxKeyBytes ||
        job.phase.size() > kHistoryMaxPhaseBytes)
        return std::nullopt;
    if (!record::parse_time(job.created_at) || !is_status_word(job.status)) return std::nullopt;

    if (is_active_status(job.status) || is_live_phase(job.phase)) {
        job.status = status::interrupted;
        job.phase = phase::interrupted;
        job.message = job.instance_id.starts_with(key_prefix::official_import)
                          ? kImportInterrupted
                          : message::interrupted;
    }
    job.bytes_per_second = 0;
    job.completed = std::min(job.completed, job.total);
    job.message = stored_message(job.message);
    if (job.subject) job.subject = cut_chars(*job.subject, kMaxSubjectChars);
    return job;
}

}  // namespace

Result<std::filesystem::path> open_job_history(const storage::StoragePaths& paths) {
    VARUNO_TRY(file, platform::resolve_safe_path(paths.data_root, kDatabaseFile));
    VARUNO_TRY(db, platform::Database::open(file, kHistoryBusyTimeout));
    VARUNO_CHECK(db.execute(kCreateTable));
    return file;
}

Status save_job_history(const std::filesystem::path& database, const Job& job) {
    Job stored = job;
    stored.message = stored_message(job.message);
    std::string json;
    json.reserve(256 + stored.message.size());
    record::write(stored, json);

    VARUNO_TRY(db, platform::Database::open(database, kHistoryBusyTimeout));
    VARUNO_TRY(upsert, db.prepare(kUpsert));
    VARUNO_CHECK(upsert.bind_text(1, stored.id));
    VARUNO_CHECK(upsert.bind_text(2, json));
    VARUNO_CHECK(upsert.bind_text(3, stored.created_at));
    VARUNO_CHECK(upsert.run());
    VARUNO_TRY(prune, db.prepare(kPrune));
    VARUNO_CHECK(prune.run());
    return {};
}

Result<HistoryListing> list_job_history(const std::filesystem::path& database) {
    VARUNO_TRY(db, platform::Database::open(database, kHistoryBusyTimeout));
    VARUNO_TRY(query, db.prepare(kList));
    HistoryListing listing;
    for (;;) {
        VARUNO_TRY(row, query.step());
        if (!row) break;
        VARUNO_TRY(id, query.text_column(0));
        VARUNO_TRY(json, query.text_column(1));
        if (auto job = accepted_job(id, json))
            listing.jobs.push_back(std::move(*job));
        else
            listing.some_unreadable = true;
    }
    return listing;
}

}  // namespace varuno::downloads
