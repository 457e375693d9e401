#pragma once
// Direct access to a test root's database, for setting up rows and reading them back.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlite.hpp"
#include "storage/database.hpp"

namespace varuno::testing {

inline platform::Database raw_db(const storage::StoragePaths& paths) {
    auto db = storage::open_database(paths);
    EXPECT_TRUE(db) << db.error().message;
    return std::move(*db);
}

// Runs one statement with text parameters; the failure text, or empty on success.
inline std::string exec(const storage::StoragePaths& paths, std::string_view sql,
                        std::initializer_list<std::string_view> params = {}) {
    auto db = raw_db(paths);
    auto stmt = db.prepare(sql);
    if (!stmt) return stmt.error().message;
    int i = 1;
    for (auto p : params) EXPECT_TRUE(stmt->bind_text(i++, p));
    auto done = stmt->run();
    return done ? std::string() : done.error().message;
}

// Every row of a query, columns joined by "|".
inline std::vector<std::string> rows(const storage::StoragePaths& paths, std::string_view sql,
                                     std::initializer_list<std::string_view> params = {}) {
    auto db = raw_db(paths);
    auto stmt = db.prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error().message;
    std::vector<std::string> out;
    if (!stmt) return out;
    int i = 1;
    for (auto p : params) EXPECT_TRUE(stmt->bind_text(i++, p));
    while (true) {
        auto more = stmt->step();
        EXPECT_TRUE(more) << more.error().message;
        if (!more || !*more) break;
        std::string line;
        for (int c = 0; c < stmt->column_count(); ++c)
            line += (c ? "|" : "") + stmt->column_text(c);
        out.push_back(line);
    }
    return out;
}

}  // namespace varuno::testing
