// Prints every command name of the dispatcher's table, one a line, in table order; with
// --with-body only those whose body is attached.
#include <cstdio>
#include <string_view>

#include "app/commands/all_commands.hpp"
#include "app/dispatcher.hpp"

int main(int argc, char** argv) {
    const bool with_body = argc > 1 && std::string_view(argv[1]) == "--with-body";
    varuno::app::Dispatcher dispatcher;
    varuno::app::register_commands(dispatcher);
    for (const auto& command : varuno::app::command_table()) {
        if (with_body && !dispatcher.has_body(command.name)) continue;
        std::fwrite(command.name.data(), 1, command.name.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
