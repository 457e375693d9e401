/*
 * Runs the SQLite wrapper against a real database file in a temporary directory, a new one for
 * each test. Values go in through bound or literal statements and come back as one line of text
 * that names the storage class of each row's value, so the checks see what SQLite kept and not
 * what was passed in. Failures are compared by the message the wrapper hands back.
 */
#include "platform/sqlite.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "support/testing.hpp"

using namespace varuno::platform;
using varuno::testing::TempDir;

namespace {

struct Db {
    // Declared before the database, so the directory exists when the file is opened and is
    // destroyed only after the connection.
    TempDir dir;
    Database db = *Database::open(dir / "t.sqlite3");
    // The column has no declared type and so no affinity: SQLite keeps each value in the class it
    // was bound with.
    Db() { EXPECT_TRUE(db.execute("CREATE TABLE t (v)")); }
    std::string types() {
        auto stmt = *db.prepare("SELECT group_concat(typeof(v) || ':' || quote(v), ' ') FROM t");
        EXPECT_TRUE(*stmt.step());
        return stmt.column_text(0);
    }
};

}  // namespace

TEST(Sqlite, BindsEachKindAndReusesStatements) {
    Db d;
    auto insert = d.db.prepare("INSERT INTO t VALUES (?1)");
    ASSERT_TRUE(insert);
    const std::array<std::byte, 2> bytes{std::byte{0}, std::byte{0xff}};
    const auto once = [&](auto bind) {
        ASSERT_TRUE(bind());
        ASSERT_TRUE(insert->run());
        // SQLite refuses new bindings on a stepped statement until it is reset.
        ASSERT_TRUE(insert->reset());
    };
    once([&] { return insert->bind_text(1, std::string_view("a\0b", 3)); });
    // A default view has a null data pointer, which SQLite itself would bind as NULL; the wrapper
    // must still store empty text.
    once([&] { return insert->bind_text(1, std::string_view()); });
    // This is -(2^53 + 1), which a double cannot hold, so a detour through floating point would
    // change it.
    once([&] { return insert->bind_int64(1, -9007199254740993); });
    once([&] { return insert->bind_null(1); });
    once([&] { return insert->bind_blob(1, bytes); });
    once([&] { return insert->bind_blob(1, {}); });
    EXPECT_EQ(d.types(),
              "text:'a' text:'' integer:-9007199254740993 null:NULL blob:X'00FF' blob:X''");
    // Counts the rows of the latest insert alone, not the six made so far.
    EXPECT_EQ(d.db.changes(), 1);

    // quote() stops at the zero byte and showed only 'a', so the whole three bytes are checked by
    // reading the column itself.
    auto read = *d.db.prepare("SELECT v FROM t WHERE rowid=1");
    ASSERT_TRUE(*read.step());
    EXPECT_EQ(read.column_text(0), std::string("a\0b", 3));
    EXPECT_EQ(*read.text_column(0), std::string("a\0b", 3));
    EXPECT_FALSE(*read.step());
}

TEST(Sqlite, TransactionsRollBackUnlessCommitted) {
    Db d;
    for (auto mode : {TransactionMode::immediate, TransactionMode::deferred}) {
        auto tx = Transaction::begin(d.db, mode);
        ASSERT_TRUE(tx);
        // The transaction leaves scope uncommitted at the end of each pass; were it still open,
        // the second begin would fail.
        ASSERT_TRUE(d.db.execute("INSERT INTO t VALUES ('dropped')"));
    }
    // group_concat over no rows gives NULL, which column_text hands back as empty text.
    EXPECT_EQ(d.types(), "");
    {
        auto tx = *Transaction::begin(d.db);
        ASSERT_TRUE(d.db.execute("INSERT INTO t VALUES ('kept')"));
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_EQ(d.types(), "text:'kept'");
}

TEST(Sqlite, FailuresCarrySqliteText) {
    Db d;
    EXPECT_EQ(d.db.prepare("SELEC 1").error().message, "near \"SELEC\": syntax error");
    EXPECT_EQ(d.db.execute("INSERT INTO missing VALUES (1)").error().message,
              "no such table: missing");
    ASSERT_TRUE(
        d.db.execute("CREATE TEMP TRIGGER no BEFORE INSERT ON t BEGIN "
                     "SELECT RAISE(ABORT, '거부합니다.'); END"));
    auto stmt = *d.db.prepare("INSERT INTO t VALUES (1)");
    // The trigger fires when the insert runs, so prepare succeeds and the error comes from step,
    // with its UTF-8 text unchanged.
    EXPECT_EQ(stmt.step().error().message, "거부합니다.");
    EXPECT_EQ(Database::open(d.dir / "no" / "such" / "t.sqlite3").error().message,
              "unable to open database file");
}
