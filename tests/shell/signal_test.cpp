// The program ended by a signal: its installers' groups are killed at once, games go on, and it
// ends with 128 + the signal's number without waiting for its jobs. The program runs as a child
// of the test, which signals the process it started itself. Beside it, the environment the
// program's children get.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/process.hpp"
#include "shell/run.hpp"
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

struct StartedProgram {
    std::optional<platform::ChildProcess> program;
    std::vector<pid_t> game, installer;
};

// Starts the program through its driver in `dir` and waits until its game and installer run.
void start_program(const vt::TempDir& dir, StartedProgram& started) {
    for (const char* d : {"home", "data", "tmp", "ids"}) fs::create_directories(dir / d);
    platform::ProcessSpec spec;
    spec.program = VARUNO_SIGNAL_DRIVER;
    spec.args = {(dir / "ids").string()};
    spec.environment = program_environment(dir);
    spec.in = spec.out = spec.err = platform::Stdio::null;
    auto program = platform::ChildProcess::spawn(spec);
    ASSERT_TRUE(program) << program.error().message;
    started.program.emplace(std::move(*program));
    // A safety bound for a broken start, not a measure of speed.
    for (int i = 0; i < 6000 && !fs::exists(dir / "ids/installer"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir / "ids/installer")) << "the installer never started";
    started.installer = read_pids(dir / "ids/installer");
    started.game = read_pids(dir / "ids/game");
    ASSERT_EQ(started.installer.size(), 2u);
    ASSERT_EQ(started.game.size(), 1u);
}

// The parent's id from /proc/<pid>/stat, 0 when the process is gone.
pid_t parent_of(pid_t pid) {
    const std::string stat = vt::read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// The web processes started under `ancestor`, directly or through a sandbox.
std::vector<pid_t> web_processes_under(pid_t ancestor) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (vt::read_file(entry.path() / "comm") != "WebKitWebProces\n") continue;
        for (pid_t at = std::stoi(name); at > 1; at = parent_of(at))
            if (at == ancestor) {
                found.push_back(std::stoi(name));
                break;
            }
    }
    return found;
}

// The process's environment: its "KEY=value" entries.
std::vector<std::string> environment_of(pid_t pid) {
    const std::string text = vt::read_file("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> entries;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        entries.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return entries;
}

bool has_entry(const std::vector<std::string>& environment, const std::string& name,
               const char* value = nullptr) {
    for (const std::string& entry : environment)
        if (entry.starts_with(name + "=") && (!value || entry == name + "=" + value)) return true;
    return false;
}

}  // namespace

TEST(ProgramChildren, OnlyTheWebViewsProcessesGetTheVariablesSetForThem) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (const auto& variable : shell::kWebViewVariables)
        if (std::getenv(variable.name)) GTEST_SKIP() << variable.name << " is set for this test already";
    vt::TempDir dir;
    StartedProgram run;
    ASSERT_NO_FATAL_FAILURE(start_program(dir, run));
    // Read everything first: the processes are ended before anything is checked.
    const std::vector<pid_t> web = web_processes_under(run.program->pid());
    std::vector<std::vector<std::string>> web_environments;
    for (pid_t pid : web) web_environments.push_back(environment_of(pid));
    const auto game_environment = environment_of(run.game[0]);
    const auto installer_environment = environment_of(run.installer[0]);
    ::kill(run.game[0], SIGKILL);
    ::kill(-run.program->pid(), SIGKILL);
    for (pid_t pid : run.installer) ::kill(pid, SIGKILL);
    (void)run.program->wait();
    EXPECT_TRUE(vt::process_gone(run.game[0]));

    ASSERT_FALSE(web.empty());
    ASSERT_TRUE(has_entry(game_environment, "HOME"));
    ASSERT_TRUE(has_entry(installer_environment, "HOME"));
    for (const auto& variable : shell::kWebViewVariables) {
        for (const auto& web_environment : web_environments)
            EXPECT_TRUE(has_entry(web_environment, variable.name, variable.value)) << variable.name;
        EXPECT_FALSE(has_entry(game_environment, variable.name)) << variable.name;
        EXPECT_FALSE(has_entry(installer_environment, variable.name)) << variable.name;
    }
}

TEST(EndBySignal, InstallersGoGamesStayAndTheStatusNamesTheSignal) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        vt::TempDir dir;
        StartedProgram started;
        ASSERT_NO_FATAL_FAILURE(start_program(dir, started));
        auto& program = started.program;
        const std::vector<pid_t>& game = started.game;
        const std::vector<pid_t>& installer = started.installer;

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
