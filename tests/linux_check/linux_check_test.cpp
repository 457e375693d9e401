// The self-test's steps on the real back end, with one answer of the application state changed
// at a time: the step that sees it fails, nothing is printed, and the check folder goes.
#include "linux_check/linux_check.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "app/self_test.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;

namespace {

// The real back end, one answer bent by the test.
struct BentBackEnd : app::SelfTestBackEnd {
    std::function<void(linux_check::SnapshotView&)> bend_snapshot = [](auto&) {};
    bool update_status = false;

    Result<linux_check::SnapshotView> snapshot() override {
        VARUNO_TRY(view, app::SelfTestBackEnd::snapshot());
        bend_snapshot(view);
        return view;
    }
    Result<bool> auto_update_check_gave_status() override {
        VARUNO_TRY(status, app::SelfTestBackEnd::auto_update_check_gave_status());
        return status || update_status;
    }
};

// Runs the self-test with TMPDIR pointing into a folder of the test's own.
struct SelfTest {
    vt::TempDir tmp;
    std::optional<std::string> previous;
    SelfTest() {
        if (const char* set = std::getenv("TMPDIR")) previous = set;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
    }
    ~SelfTest() {
        if (previous)
            ::setenv("TMPDIR", previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    std::string out;
    Status run(BentBackEnd& back_end) {
        ::testing::internal::CaptureStdout();
        Status outcome = linux_check::linux_self_test(back_end);
        out = ::testing::internal::GetCapturedStdout();
        return outcome;
    }
};

}  // namespace

TEST(LinuxCheck, AFailingStepPrintsNothingAndLeavesNoFolder) {
    struct Case {
        const char* name;
        std::function<void(BentBackEnd&)> bend;
        std::string failure;
    } cases[] = {
        {"tray left on",
         [](BentBackEnd& b) {
             b.bend_snapshot = [](auto& v) { v.preferences.close_to_tray = true; };
         },
         "Linux settings"},
        {"another instance listed",
         [](BentBackEnd& b) { b.bend_snapshot = [](auto& v) { v.instance_ids.push_back("x"); }; },
         "SQLite"},
        {"no instance listed",
         [](BentBackEnd& b) { b.bend_snapshot = [](auto& v) { v.instance_ids.clear(); }; },
         "SQLite"},
        {"an update status", [](BentBackEnd& b) { b.update_status = true; }, "updater"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelfTest test;
        BentBackEnd back_end;
        c.bend(back_end);
        Status outcome = test.run(back_end);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message, c.failure);
        EXPECT_EQ(test.out, "");
        EXPECT_TRUE(std::filesystem::is_empty(test.tmp.path()));
    }

    // Unbent, every step passes and one report line is printed.
    SelfTest test;
    BentBackEnd back_end;
    Status outcome = test.run(back_end);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(test.out.find('\n'), test.out.size() - 1);
    EXPECT_TRUE(std::filesystem::is_empty(test.tmp.path()));
}
