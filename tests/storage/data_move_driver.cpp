// Moves a data root and kills itself the `nth` time the move reaches `step`: the data-move kill
// test runs it as a fresh program, since a child forked from the test would inherit the state of
// the shared pools' threads and could wait on their locks for ever.
#include <cstdio>
#include <string>

#include "app/commands/storage_panel_commands.hpp"
#include "quiet_core.hpp"

using namespace varuno;

// data_move_driver <old root> <app data> <target> <step> <nth>
int main(int argc, char** argv) {
    if (argc != 6) return 2;
    auto core =
        testing::start_killed_core(argv[1], testing::quiet_options(), argv[4], std::stoi(argv[5]));
    if (!core) return 3;
    testing::QuietApp app;
    auto moved = app::migrate_storage_task(*core, app, argv[2], argv[3]);
    if (!moved) std::fprintf(stderr, "%s\n", moved.error().message.c_str());
    return moved ? 0 : 1;
}
