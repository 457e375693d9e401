// Prints every command name of the dispatcher's table, one a line, in table order.
#include <cstdio>

#include "app/dispatcher.hpp"

int main() {
    for (const auto& command : varuno::app::command_table()) {
        std::fwrite(command.name.data(), 1, command.name.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
