// The program ended by a signal: its installers' groups are killed at once, games go on, and it
// ends with 128 + the signal's number without waiting for its jobs. The program runs as a child
// of the test, which signals the process it started itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.hpp"
#include "support/process_gone.hpp"
#include "support/testing.hpp"

extern char** environ;

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

// Our environment (the display, the bus) with the program's own temporary places.
std::vector<std::string> program_environment(const vt::TempDir& dir) {
    const std::map<std::string, std::string> own = {{"HOME", (dir / "home").string()},
                                                    {"XDG_DATA_HOME", (dir / "data").string()},
                                                    {"TMPDIR", (dir / "tmp").string()}};
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!own.contains(text.substr(0, text.find('=')))) env.push_back(text);
    }
    for (const auto& [name, value] : own) env.push_back(name + "=" + value);
    return env;
}

std::vector<pid_t> read_pids(const fs::path& file) {
    std::istringstream text(vt::read_file(file));
    std::vector<pid_t> pids;
    for (pid_t pid = 0; text >> pid;) pids.push_back(pid);
    return pids;
}

}  // namespace

TEST(EndBySignal, InstallersGoGamesStayAndTheStatusNamesTheSignal) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        vt::TempDir dir;
        for (const char* d : {"home", "data", "tmp", "ids"}) fs::create_directories(dir / d);
        platform::ProcessSpec spec;
        spec.program = VARUNO_SIGNAL_DRIVER;
        spec.args = {(dir / "ids").string()};
        spec.environment = program_environment(dir);
        spec.in = spec.out = spec.err = platform::Stdio::null;
        auto program = platform::ChildProcess::spawn(spec);
        ASSERT_TRUE(program) << program.error().message;
        // A safety bound for a broken start, not a measure of speed.
        for (int i = 0; i < 6000 && !fs::exists(dir / "ids/installer"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(dir / "ids/installer")) << "the installer never started";
        const std::vector<pid_t> installer = read_pids(dir / "ids/installer");
        const std::vector<pid_t> game = read_pids(dir / "ids/game");
        ASSERT_EQ(installer.size(), 2u);
        ASSERT_EQ(game.size(), 1u);

        ASSERT_EQ(::kill(program->pid(), signal_number), 0);
        auto status = program->wait();
        ASSERT_TRUE(status) << status.error().message;
        EXPECT_FALSE(status->signalled) << signal_number;
        EXPECT_EQ(status->code, 128 + signal_number);
        for (pid_t pid : installer) EXPECT_TRUE(vt::process_gone(pid)) << signal_number;
        EXPECT_EQ(::kill(game[0], 0), 0) << "the game ended with the program";

        // What is left: the game, the web view's processes in the program's group, the installer
        // where the program left it running.
        ::kill(game[0], SIGKILL);
        ::kill(-program->pid(), SIGKILL);
        for (pid_t pid : installer) ::kill(pid, SIGKILL);
        EXPECT_TRUE(vt::process_gone(game[0]));
    }
}
