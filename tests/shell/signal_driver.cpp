// The launcher's program with an installer running, for the test that ends it with a signal: the
// program's own start (window, Core, signal watch) and, once the page has had its first answer,
// a stand-in game in a session of its own and a stand-in installer run as the loaders run one.
// Each writes its process ids into the folder named by the one argument.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "loaders/installer_runner.hpp"
#include "platform/process.hpp"
#include "shell/run.hpp"

using namespace varuno;
namespace fs = std::filesystem;

namespace {

void start_game_and_installer(const fs::path& folder) {
    platform::ProcessSpec game;
    game.program = "sleep";
    game.args = {"600"};
    game.in = game.out = game.err = platform::Stdio::null;
    game.outlives_handle = true;
    auto started = platform::ChildProcess::spawn(game);
    if (!started) return;
    std::ofstream(folder / "game") << started->pid() << "\n";
    // The installer and a helper of its, in its group; the ids land whole, once both run.
    loaders::InstallerRun run;
    run.spec.program = "/bin/sh";
    run.spec.args = {"-c",
                     "sleep 600 & echo \"$$ $!\" > \"$0.part\" && mv \"$0.part\" \"$0\"; wait",
                     (folder / "installer").string()};
    run.log_path = folder / "installer.log";
    (void)loaders::run_installer_process(std::move(run));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path folder = argv[1];
    std::once_flag once;
    shell::RunHooks hooks;
    hooks.on_reply = [&](const std::string&) {
        std::call_once(once, [&] { std::thread(start_game_and_installer, folder).detach(); });
    };
    char* program[] = {argv[0], nullptr};
    return shell::program_main(1, program, hooks);
}
