#include "platform/sqlite.hpp"

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <climits>
#include <map>
#include <mutex>
#include <vector>

namespace varuno::platform {

namespace {

bool is_busy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

std::unexpected<Failure> fail_db(sqlite3* db) {
    if (!db) return fail(std::string(sqlite3_errstr(SQLITE_NOMEM)));
    return fail(Failure(sqlite3_errmsg(db),
                        is_busy(sqlite3_extended_errcode(db)) ? std::string(kDatabaseBusyCode) : ""));
}

thread_local std::uint64_t opened_on_this_thread = 0;

// Idle connections a thread keeps, over all files; the one let go of longest ago goes first.
constexpr std::size_t kKeptPerThread = 4;

struct IdleConnection {
    std::string file;
    sqlite3* db = nullptr;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The idle kept connections of every thread. A connection is taken out while in use, so only
// its own thread ever uses it; closing one from elsewhere happens only while it is idle, after
// the lock has ordered it behind its last use.
struct KeptConnections {
    std::mutex mutex;
    // Raised by each close of a file's connections: one let go under an older count is closed.
    std::map<std::string, std::uint64_t, std::less<>> generations;
    std::map<std::thread::id, std::vector<IdleConnection>> idle;  // oldest first
};

// Never destroyed: threads may still let go of connections while the process ends.
KeptConnections& kept_connections() {
    static auto* kept = new KeptConnections();
    return *kept;
}

void close_all(const std::vector<sqlite3*>& connections) {
    for (sqlite3* db : connections) sqlite3_close_v2(db);
}

// Closes the idle connections of a thread as it ends.
struct ThreadConnections {
    bool keeping = false;
    ~ThreadConnections() {
        if (!keeping) return;
        auto& kept = kept_connections();
        std::vector<sqlite3*> closing;
        {
            std::lock_guard lock(kept.mutex);
            auto found = kept.idle.find(std::this_thread::get_id());
            if (found == kept.idle.end()) return;
            for (auto& idle : found->second) closing.push_back(idle.db);
            kept.idle.erase(found);
        }
        close_all(closing);
    }
};
thread_local ThreadConnections thread_connections;

// The file now at `file`, to tell a replaced or removed database from the one a connection has.
std::optional<std::pair<std::uint64_t, std::uint64_t>> file_identity(
    const std::filesystem::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>(st.st_dev, st.st_ino);
}

}  // namespace

std::uint64_t connections_opened_on_this_thread() {
    return opened_on_this_thread;
}

Result<Database> Database::open(const std::filesystem::path& file,
                                std::chrono::milliseconds busy_timeout) {
    sqlite3* raw = nullptr;
    // One thread uses a connection at a time, so SQLite's own per-connection mutex is left out.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    ++opened_on_this_thread;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Database db(raw);  // closes the handle on every path, also when opening failed
    if (rc != SQLITE_OK) return fail_db(raw);
    const auto ms = busy_timeout.count();
    if (sqlite3_busy_timeout(raw, ms > INT_MAX ? INT_MAX : static_cast<int>(ms)) != SQLITE_OK)
        return fail_db(raw);
    return db;
}

Result<Database> Database::open_kept(const std::filesystem::path& file) {
    auto& kept = kept_connections();
    const auto self = std::this_thread::get_id();
    const auto identity = file_identity(file);
    std::optional<IdleConnection> reused;
    std::vector<sqlite3*> stale;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(kept.mutex);
        generation = kept.generations[file.native()];
        if (auto mine = kept.idle.find(self); mine != kept.idle.end()) {
            auto& list = mine->second;
            for (auto at = list.size(); at-- > 0;) {
                if (list[at].file != file.native()) continue;
                const bool same = identity && identity->first == list[at].device &&
                                  identity->second == list[at].inode;
                if (!same) {
                    stale.push_back(list[at].db);
                } else if (!reused) {
                    reused = list[at];
                } else {
                    continue;  // a second idle one stays for a later call
                }
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
    close_all(stale);
    if (reused) {
        Database db(reused->db);
        db.kept_ = Keeping{file.native(), self, generation, reused->device, reused->inode};
        return db;
    }
    VARUNO_TRY(db, open(file));
    // Opening created the file when it was missing; the file it has now is the one kept.
    if (const auto opened = file_identity(file))
        db.kept_ = Keeping{file.native(), self, generation, opened->first, opened->second};
    return db;
}

void Database::let_go() {
    sqlite3* db = std::exchange(db_, nullptr);
    auto keeping = std::exchange(kept_, std::nullopt);
    if (!db) return;
    // Kept only when it holds nothing of the operation that used it.
    if (!keeping || keeping->thread != std::this_thread::get_id() || !sqlite3_get_autocommit(db) ||
        sqlite3_next_stmt(db, nullptr)) {
        sqlite3_close_v2(db);
        return;
    }
    thread_connections.keeping = true;
    auto& kept = kept_connections();
    sqlite3* closing = db;
    {
        std::lock_guard lock(kept.mutex);
        if (kept.generations[keeping->file] == keeping->generation) {
            auto& list = kept.idle[keeping->thread];
            list.push_back({std::move(keeping->file), db, keeping->device, keeping->inode});
            closing = nullptr;
            if (list.size() > kKeptPerThread) {
                closing = list.front().db;
                list.erase(list.begin());
            }
        }
    }
    if (closing) sqlite3_close_v2(closing);
}

Database::~Database() {
    let_go();
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        let_go();
        db_ = std::exchange(other.db_, nullptr);
        kept_ = std::exchange(other.kept_, std::nullopt);
    }
    return *this;
}

void close_kept_connections(const std::filesystem::path& file) {
    auto& kept = kept_connections();
    std::vector<sqlite3*> closing;
    {
        std::lock_guard lock(kept.mutex);
        ++kept.generations[file.native()];
        for (auto thread = kept.idle.begin(); thread != kept.idle.end();) {
            std::erase_if(thread->second, [&](const IdleConnection& idle) {
                if (idle.file != file.native()) return false;
                closing.push_back(idle.db);
                return true;
            });
            thread = thread->second.empty() ? kept.idle.erase(thread) : std::next(thread);
        }
    }
    close_all(closing);
}

Status Database::execute(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return fail(Failure(std::move(text), is_busy(rc) ? std::string(kDatabaseBusyCode) : ""));
}

Result<Statement> Database::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sql.size() > INT_MAX) return fail(std::string(sqlite3_errstr(SQLITE_TOOBIG)));
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return fail_db(db_);
    }
    return Statement(db_, stmt);
}

std::int64_t Database::changes() const {
    return sqlite3_changes64(db_);
}

std::string Database::error_message() const {
    return sqlite3_errmsg(db_);
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Status Statement::check_bind(int rc) const {
    if (rc == SQLITE_OK) return {};
    return fail_db(db_);
}

Status Statement::bind_text(int index, std::string_view text) {
    // The empty view may carry a null pointer, which SQLite would bind as NULL.
    return check_bind(sqlite3_bind_text64(stmt_, index, text.empty() ? "" : text.data(),
                                          text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind_int64(int index, std::int64_t value) {
    return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

Status Statement::bind_null(int index) {
    return check_bind(sqlite3_bind_null(stmt_, index));
}

Status Statement::bind_blob(int index, std::span<const std::byte> bytes) {
    // A zero-length blob, not NULL, for the empty span.
    static const std::byte empty{};
    return check_bind(sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &empty : bytes.data(),
                                          bytes.size(), SQLITE_TRANSIENT));
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fail_db(db_);
}

Status Statement::run() {
    for (;;) {
        VARUNO_TRY(row, step());
        if (!row) return {};
    }
}

Status Statement::reset() {
    if (sqlite3_reset(stmt_) != SQLITE_OK) return fail_db(db_);
    return {};
}

int Statement::column_count() const {
    return sqlite3_column_count(stmt_);
}

bool Statement::column_is_null(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Statement::column_text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

Result<std::string> Statement::text_column(int column) const {
    const int type = sqlite3_column_type(stmt_, column);
    if (type == SQLITE_TEXT) return column_text(column);
    const char* name = sqlite3_column_name(stmt_, column);
    const char* found = type == SQLITE_NULL      ? "Null"
                        : type == SQLITE_INTEGER ? "Integer"
                        : type == SQLITE_FLOAT   ? "Real"
                                                 : "Blob";
    return fail(fmt::format("Invalid column type {} at index: {}, name: {}", found, column,
                            name ? name : ""));
}

std::int64_t Statement::column_int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::column_blob(int column) const {
    const void* bytes = sqlite3_column_blob(stmt_, column);
    if (!bytes) return {};
    return std::string(static_cast<const char*>(bytes),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

Result<Transaction> Transaction::begin(Database& db, TransactionMode mode) {
    VARUNO_CHECK(
        db.execute(mode == TransactionMode::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
    return Transaction(&db);
}

Transaction::~Transaction() {
    if (db_ && !sqlite3_get_autocommit(db_->handle())) db_->execute("ROLLBACK");
}

Status Transaction::commit() {
    if (!db_) return {};
    VARUNO_CHECK(db_->execute("COMMIT"));
    db_ = nullptr;
    return {};
}

Result<std::optional<std::string>> query_single_text(Database& db, std::string_view sql,
                                                     std::string_view parameter) {
    VARUNO_TRY(stmt, db.prepare(sql));
    VARUNO_CHECK(stmt.bind_text(1, parameter));
    VARUNO_TRY(row, stmt.step());
    if (!row) return std::optional<std::string>{};
    return std::optional<std::string>(stmt.column_text(0));
}

}  // namespace varuno::platform
