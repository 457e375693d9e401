// Moves a data root and kills itself the `nth` time the move reaches `step`: the data-move kill
// test runs it as a fresh program, since a child forked from the test would inherit the state of
// the shared pools' threads and could wait on their locks for ever.
#include <signal.h>

#include <cstdio>
#include <string>

#include "app/commands/storage_panel_commands.hpp"
#include "quiet_core.hpp"

using namespace varuno;

// data_move_driver <old root> <app data> <target> <step> <nth>
int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string step = argv[4];
    const int nth = std::stoi(argv[5]);
    int seen = 0;
    auto options = testing::quiet_options();
    options.on_step = [&](std::string_view at, const std::filesystem::path&) {
        if (at == step && ++seen == nth) ::raise(SIGKILL);
    };
    auto core = app::Core::create(argv[1], options);
    if (!core) {
        std::fprintf(stderr, "%s\n", core.error().message.c_str());
        return 3;
    }
    testing::QuietApp app;
    auto moved = app::migrate_storage_task(**core, app, argv[2], argv[3]);
    if (!moved) std::fprintf(stderr, "%s\n", moved.error().message.c_str());
    return moved ? 0 : 1;
}
