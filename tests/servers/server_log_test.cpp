// The server log: appended across starts and rotated at its size, never growing without bound.
#include <gtest/gtest.h>

#include "servers/run/server_process.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;

TEST(ServerLog, AppendsAndRotatesAtItsSize) {
    vt::TempDir dir;
    const auto path = dir / "launcher-server.log";
    vt::write_file(path, "earlier\n");
    auto log = servers::ServerLog::open(path, 32);
    ASSERT_TRUE(log) << log.error().message;
    ASSERT_TRUE((*log)->write("0123456789\n"));
    EXPECT_EQ(vt::read_file(path), "earlier\n0123456789\n");
    ASSERT_TRUE((*log)->write("abcdefghijklmnopq\n"));
    EXPECT_EQ(vt::read_file(dir / "launcher-server.log.1"), "earlier\n0123456789\n");
    EXPECT_EQ(vt::read_file(path), "abcdefghijklmnopq\n");
}
