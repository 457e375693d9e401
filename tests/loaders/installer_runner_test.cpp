#include "loaders/installer_runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <future>
#include <sstream>
#include <thread>

#include "fakes/java_stand_in.hpp"
#include "support/process_gone.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::loaders;
namespace vt = varuno::testing;
namespace fs = std::filesystem;

namespace {

class InstallerRunnerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        classes_ = new vt::TempDir();
        compiled_ = vt::compile_java_stand_in("installer/FakeInstaller.java", classes_->path());
    }
    static void TearDownTestSuite() {
        delete classes_;
        classes_ = nullptr;
    }
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so no test starts java
        // without the compiled class.
        if (!compiled_) GTEST_SKIP() << "stand-in did not compile";
    }

    // The mode words go after the class name, so java hands them to the program instead of reading
    // them as its own options. The callback captures this, so the run must not outlive the
    // fixture.
    InstallerRun installer(std::vector<std::string> mode) {
        InstallerRun run;
        run.spec.program = "java";
        run.spec.args = {"-Xmx64M", "-Djava.awt.headless=true", "-cp", classes_->path().string(), "FakeInstaller"};
        run.spec.args.insert(run.spec.args.end(), mode.begin(), mode.end());
        run.spec.working_directory = dir_.path();
        run.log_path = dir_ / "installer.log";
        run.on_line = [this](std::string_view line) {
            ++messages_;
            last_message_ = std::string(line);
        };
        return run;
    }
    std::string log() const { return vt::read_file(dir_ / "installer.log"); }

    static inline vt::TempDir* classes_ = nullptr;
    static inline bool compiled_ = false;
    // GoogleTest builds a new fixture for each test, so the log and the pids file never carry over
    // from an earlier one.
    vt::TempDir dir_;
    std::atomic<int> messages_{0};
    std::string last_message_;
};

TEST_F(InstallerRunnerTest, EveryLineReachesTheLogWhileMessagesAreThrottled) {
    auto status = run_installer_process(installer({"lines"}));
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_TRUE(status->success());
    const std::string text = log();
    for (int i = 0; i < 1000; ++i) EXPECT_NE(text.find("line " + std::to_string(i) + "\n"), std::string::npos) << i;
    // Invalid UTF-8 is replaced; a last line without a line feed still lands.
    EXPECT_NE(text.find("bad\xEF\xBF\xBD\n"), std::string::npos);
    EXPECT_NE(text.find("last"), std::string::npos);
    EXPECT_LT(messages_.load(), 1000);
}

TEST_F(InstallerRunnerTest, ALongLineIsCutIntoPiecesAtTheLineLimit) {
    auto status = run_installer_process(installer({"long"}));
    ASSERT_TRUE(status) << status.error().message;
    std::istringstream lines(log());
    std::string line;
    std::size_t xs = 0;
    std::vector<std::string> all;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), kInstallerLineLimit);
        all.push_back(line);
        // Adding up the pieces shows that cutting neither drops nor repeats bytes: they must total
        // 200 * 1024 = 204800. getline strips the line feeds, so the added breaks do not count.
        if (line != "after") xs += line.size();
    }
    EXPECT_EQ(xs, 200u * 1024);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "after");
}

TEST_F(InstallerRunnerTest, ExitCodesAndSignalsGiveTheExitSentence) {
    auto exited = run_installer_process(installer({"exit", "2"}));
    ASSERT_TRUE(exited) << exited.error().message;
    // A normal exit with 2 prints as Some(2), while the signalled run below has no exit code and
    // prints None.
    EXPECT_EQ(installer_exit_sentence("forge", *exited),
              "forge 설치에 실패했습니다 (종료 코드 Some(2)). 실행 로그에서 로더 설치 로그를 확인해 주세요.");
    auto killed = run_installer_process(installer({"signal"}));
    ASSERT_TRUE(killed) << killed.error().message;
    EXPECT_TRUE(killed->signalled);
    EXPECT_EQ(installer_exit_sentence("neoforge", *killed),
              "neoforge 설치에 실패했습니다 (종료 코드 None). 실행 로그에서 로더 설치 로그를 확인해 주세요.");
}

TEST_F(InstallerRunnerTest, AnInstallerPastItsLimitIsKilledWithWhatItStarted) {
    const auto pids = dir_ / "pids";
    auto run = installer({"hang", pids.string()});
    // The limit has to leave the JVM time to start and write both ids, since they are read only
    // after the kill.
    run.time_limit = std::chrono::seconds(6);
    auto status = run_installer_process(std::move(run));
    // Running out of time comes back as an error, not as a status with signalled set.
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, message::installer_timed_out);
    std::istringstream written(vt::read_file(pids));
    pid_t installer_pid = 0, helper_pid = 0;
    written >> installer_pid >> helper_pid;
    ASSERT_GT(installer_pid, 0);
    ASSERT_GT(helper_pid, 0);
    EXPECT_TRUE(vt::process_gone(installer_pid));
    EXPECT_TRUE(vt::process_gone(helper_pid));
}

// A helper the installer started in a session of its own escapes the group's kill and keeps the
// pipes open: the readers get the grace period, then the run ends without them.
TEST_F(InstallerRunnerTest, AHelperHoldingTheOutputOpenDoesNotHoldTheRun) {
    const auto pids = dir_ / "pids";
    // Running on another thread lets the test bound its wait, so a stuck run is reported after 60
    // seconds.
    auto running = std::async(std::launch::async, [&] {
        return run_installer_process(installer({"detach", pids.string()}));
    });
    const bool ended = running.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // A non-fatal check, so a failure still goes on to kill the helper, which releases the pipes
    // before running.get() blocks.
    EXPECT_TRUE(ended) << "the run waited for the helper";
    std::istringstream written(vt::read_file(pids));
    pid_t installer_pid = 0, helper_pid = 0;
    written >> installer_pid >> helper_pid;
    // The id must be positive before it reaches kill: an id of 0 would send SIGKILL to the test's
    // own process group.
    ASSERT_GT(helper_pid, 0);
    ::kill(helper_pid, SIGKILL);
    auto status = running.get();
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_TRUE(status->success());
    EXPECT_NE(log().find("detached\n"), std::string::npos);
}

TEST_F(InstallerRunnerTest, RunningInstallersAreKilledWhenTheLauncherGoesAway) {
    const auto pids = dir_ / "pids";
    std::jthread exiting([&] {
        for (int i = 0; i < 3000 && !fs::exists(pids); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill_running_installers();
    });
    auto status = run_installer_process(installer({"hang", pids.string()}));
    // Unlike a timeout, this kill yields a status, and signalled tells it from a normal exit.
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_TRUE(status->signalled);
    std::istringstream written(vt::read_file(pids));
    pid_t installer_pid = 0, helper_pid = 0;
    written >> installer_pid >> helper_pid;
    EXPECT_TRUE(vt::process_gone(installer_pid));
    EXPECT_TRUE(vt::process_gone(helper_pid));
}

TEST_F(InstallerRunnerTest, AProgramThatCannotStartIsRefused) {
    auto run = installer({});
    // The path lies in the test's own temporary directory, where nothing creates that name, so the
    // start fails whatever java is installed.
    run.spec.program = (dir_ / "missing-java").string();
    auto status = run_installer_process(std::move(run));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, message::installer_start_failed);
}

}  // namespace
