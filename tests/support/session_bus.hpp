#pragma once
// Tests of what happens without the desktop's secret store, or with a session bus that is gone
// or never answers: the body runs in a copy of the test program with that bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace varuno::testing {

// Runs `body` in a fresh copy of the test program whose session bus is `address` (none at all
// when empty); the copy exits 0 when every expectation in it held.
// The copy runs the test from its start, so it made a temporary folder of its own (`own_dir`),
// which it removes itself: _Exit runs no destructor.
inline void in_child_with_bus(const std::string& address, const std::filesystem::path& own_dir,
                              const std::function<bool()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (address.empty()) {
                ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
                ::setenv("XDG_RUNTIME_DIR", own_dir.c_str(), 1);
            } else {
                ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
            }
            const bool held = body();
            std::error_code ec;
            std::filesystem::remove_all(own_dir, ec);
            std::_Exit(held ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace varuno::testing
