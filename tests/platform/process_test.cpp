// The child-process layer: what the child inherits, how its end is read, and that neither a
// flood of output nor a child that never ends can hold us.
#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/child_environment.hpp"
#include "support/process_gone.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::platform;

namespace {

ProcessSpec shell(std::string script) {
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", std::move(script)};
    spec.in = Stdio::null;
    return spec;
}

std::size_t peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
    return 0;
}

TEST(Process, ChildSeesNoDescriptorAboveTwo) {
    // Stands in for a library's descriptor that is not close-on-exec.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    ASSERT_FALSE(::fcntl(leaked, F_GETFD) & FD_CLOEXEC);
    // The shell lists its own descriptors through its process id; ls's own stay out of it.
    auto run = run_captured(shell("ls /proc/$$/fd"));
    ::close(leaked);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_TRUE(run->status.success());
    EXPECT_EQ(run->out.bytes, "0\n1\n2\n");
}

TEST(Process, AChildGetsTheEnvironmentWeWereStartedWith) {
    ::setenv("VARUNO_TEST_USERS_OWN", "users", 1);
    const EnvironmentVariable web_view_only[] = {{"VARUNO_TEST_WEB_VIEW_ONLY", "ours"},
                                                 {"VARUNO_TEST_USERS_OWN", "ours"}};
    set_for_web_view_only(web_view_only);
    struct Case {
        const char* name;
        const char* ours;   // in this process, where the web view's processes inherit it
        const char* child;  // what a child of ours sees
    } cases[] = {
        {"VARUNO_TEST_WEB_VIEW_ONLY", "ours", "unset"},
        // Set before: the user's value stays, for us and for the child.
        {"VARUNO_TEST_USERS_OWN", "users", "users"},
    };
    for (const Case& c : cases) {
        const char* ours = std::getenv(c.name);
        EXPECT_STREQ(ours ? ours : "unset", c.ours) << c.name;
        auto run = run_captured(shell(std::string("printf %s \"${") + c.name + "-unset}\""));
        ASSERT_TRUE(run) << run.error().message;
        EXPECT_EQ(run->out.bytes, c.child) << c.name;
    }
}

TEST(Process, StreamsExitCodesAndSignalsAreTold) {
    auto run = run_captured(shell("printf out; printf err >&2; exit 3"));
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_FALSE(run->timed_out);
    EXPECT_EQ(run->out.bytes, "out");
    EXPECT_EQ(run->err.bytes, "err");
    EXPECT_EQ(run->status, (ExitStatus{false, 3, 0}));
    EXPECT_FALSE(run->status.success());

    auto killed = run_captured(shell("kill -9 $$"));
    ASSERT_TRUE(killed) << killed.error().message;
    EXPECT_EQ(killed->status, (ExitStatus{true, 0, SIGKILL}));
    EXPECT_FALSE(killed->status.success());

    ProcessSpec missing;
    missing.program = "/nonexistent/varuno-no-such-program";
    auto failed = run_captured(missing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "No such file or directory");

    // A bare name is looked up in PATH, and arguments pass as they are, never through a shell.
    ProcessSpec echo;
    echo.program = "printf";
    echo.args = {"%s|", "a b", "$HOME", "*"};
    auto echoed = run_captured(echo);
    ASSERT_TRUE(echoed) << echoed.error().message;
    EXPECT_EQ(echoed->out.bytes, "a b|$HOME|*|");
}

TEST(Process, FloodWithoutNewlineStaysWithinTheCap) {
    constexpr std::size_t kKept = 1024 * 1024;
    constexpr std::uint64_t kFlood = 256ull * 1024 * 1024;
    const std::size_t before = peak_resident_kib();
    ProcessSpec spec;
    spec.program = "head";
    spec.args = {"-c", std::to_string(kFlood), "/dev/zero"};
    auto run = run_captured(spec, {std::chrono::seconds(60), kKept});
    ASSERT_TRUE(run) << run.error().message;
    // The child could write everything and end: its output was drained all along.
    EXPECT_TRUE(run->status.success());
    EXPECT_EQ(run->out.bytes.size(), kKept);
    EXPECT_EQ(run->out.dropped, kFlood - kKept);
    EXPECT_LT(peak_resident_kib() - before, 64u * 1024);
}

TEST(Process, DeadlineKillsTheWholeGroup) {
    // The background sleep is a grandchild: killing only the child would leave it running.
    auto run = run_captured(shell("sleep 1000 & echo $!; sleep 1000"),
                            {std::chrono::milliseconds(300), 4096});
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_TRUE(run->timed_out);
    EXPECT_EQ(run->status, (ExitStatus{true, 0, SIGKILL}));
    ASSERT_FALSE(run->out.bytes.empty());
    EXPECT_TRUE(varuno::testing::process_gone(std::stoi(run->out.bytes)));
}

TEST(Process, DroppedChildIsKilledWithItsGroup) {
    auto child = ChildProcess::spawn(shell("sleep 1000 & echo $!; sleep 1000"));
    ASSERT_TRUE(child) << child.error().message;
    const pid_t pid = child->pid();
    std::string line;
    char c;
    while (::read(child->stdout_pipe().get(), &c, 1) == 1 && c != '\n') line += c;
    const pid_t grandchild = std::stoi(line);
    *child = std::move(*ChildProcess::spawn(shell("exit 0")));  // drops the first one
    EXPECT_TRUE(varuno::testing::process_gone(pid));
    EXPECT_TRUE(varuno::testing::process_gone(grandchild));
    auto status = child->wait();
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_TRUE(status->success());
}

// A game: a session of its own, so a terminal's signals miss it, nothing of ours above 2 (a
// restarted launcher must be able to take its lock), and dropping the handle leaves it running.
TEST(Process, AChildThatOutlivesItsHandleRunsInItsOwnSession) {
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    ProcessSpec spec = shell("ls /proc/$$/fd; exec sleep 1000");
    spec.outlives_handle = true;
    auto child = ChildProcess::spawn(spec);
    ::close(leaked);
    ASSERT_TRUE(child) << child.error().message;
    const pid_t pid = child->pid();
    std::string listing;
    char c;
    while (listing.size() < 6 && ::read(child->stdout_pipe().get(), &c, 1) == 1) listing += c;
    EXPECT_EQ(listing, "0\n1\n2\n");
    EXPECT_EQ(::getsid(pid), pid);
    EXPECT_NE(::getsid(pid), ::getsid(0));

    { auto dropped = std::move(*child); }
    EXPECT_EQ(::kill(pid, 0), 0) << "the child went with its handle";
    ::kill(-pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
}

}  // namespace
