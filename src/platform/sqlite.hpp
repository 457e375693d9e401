#pragma once
// Thin RAII layer over SQLite: connections of one operation or kept per thread, prepared
// statements with bound parameters only, and transactions that roll back unless committed. Every
// SQLite error becomes a Failure carrying SQLite's own message, which for a refusing trigger is
// the trigger's sentence.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "base/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace varuno::platform {

// How long a statement waits for a lock held by another connection before it fails.
inline constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};
// The code of a failure whose wait for such a lock ran out, so a road can tell it in its words.
inline constexpr std::string_view kDatabaseBusyCode = "database_busy";

class Statement;

// The connections this thread has opened so far: what an operation costs in opens is the
// difference around it.
std::uint64_t connections_opened_on_this_thread();

// One open connection, closed on destruction, or given back to its thread when kept. Used by
// one thread at a time.
class Database {
  public:
    // Opens `file` read-write, creating it when missing, with URI names enabled.
    static Result<Database> open(const std::filesystem::path& file,
                                 std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout);
    // A connection of this thread's own to `file`: an idle one it let go of earlier while `file`
    // is still the same file, else a new one opened as `open` does. Letting it go keeps it for the
    // thread's next call; another thread never gets it, and a connection left inside a
    // transaction is closed instead.
    static Result<Database> open_kept(const std::filesystem::path& file);

    Database() = default;
    ~Database();
    Database(Database&& other) noexcept
        : db_(std::exchange(other.db_, nullptr)), kept_(std::move(other.kept_)) {}
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs fixed SQL text holding one or more statements without parameters. Never pass text
    // built from input here.
    Status execute(const char* sql);
    Result<Statement> prepare(std::string_view sql);

    // Rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
    std::int64_t changes() const;
    // SQLite's text for the connection's most recent error.
    std::string error_message() const;
    sqlite3* handle() const { return db_; }

  private:
    // Where a kept connection goes back to, and the file it was opened on.
    struct Keeping {
        std::string file;
        std::thread::id thread;
        std::uint64_t generation = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    explicit Database(sqlite3* db) : db_(db) {}
    void let_go();
    sqlite3* db_ = nullptr;
    std::optional<Keeping> kept_;
};

// Closes the kept connections of every thread to `file`; one in use now is closed when it is let
// go instead of being kept.
void close_kept_connections(const std::filesystem::path& file);

// One prepared statement, finalized on destruction. Parameters are bound by index (1-based),
// columns read by index (0-based).
class Statement {
  public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& other) noexcept
        : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Status bind_text(int index, std::string_view text);
    Status bind_int64(int index, std::int64_t value);
    Status bind_null(int index);
    Status bind_blob(int index, std::span<const std::byte> bytes);

    // Advances: true when a row is ready to read, false when the statement is done.
    Result<bool> step();
    // Steps until the statement is done, ignoring any rows.
    Status run();
    // Makes the statement ready to run again; bindings stay.
    Status reset();

    int column_count() const;
    bool column_is_null(int column) const;
    // The column as text, converting numbers; NULL reads as the empty text.
    std::string column_text(int column) const;
    // The column when it holds text, else a failure naming the column and the type found.
    Result<std::string> text_column(int column) const;
    std::int64_t column_int64(int column) const;
    std::string column_blob(int column) const;

  private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Status check_bind(int rc) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

enum class TransactionMode {
    immediate,  // takes the write lock at once, waiting up to the busy timeout
    deferred,   // takes no lock until the first read or write
};

// A transaction on one connection; rolled back on destruction unless committed.
class Transaction {
  public:
    static Result<Transaction> begin(Database& db,
                                     TransactionMode mode = TransactionMode::immediate);

    ~Transaction();
    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Status commit();
    Database& database() const { return *db_; }

  private:
    explicit Transaction(Database* db) : db_(db) {}
    Database* db_ = nullptr;  // null once committed or rolled back
};

// Binds one text parameter, steps once and reads the first column as text; none when there is
// no row.
Result<std::optional<std::string>> query_single_text(Database& db, std::string_view sql,
                                                     std::string_view parameter);

}  // namespace varuno::platform
