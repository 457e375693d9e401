#pragma once
// A server definition that passes every rule on loopback: the creation form's starting values
// with the licence accepted.

#include "servers/server_record.hpp"

namespace varuno::testing {

inline servers::ServerInput valid_server_input() {
    servers::ServerInput input;
    input.name = "친구들과의 LAN 월드";
    input.version = "1.21.1";
    input.bind_ip = "127.0.0.1";
    input.port = 25565;
    input.memory_mb = 2048;
    input.max_players = 8;
    input.eula_accepted = true;
    return input;
}

}  // namespace varuno::testing
