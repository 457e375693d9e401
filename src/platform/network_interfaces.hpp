#pragma once
// The IPv4 addresses of this PC's network interfaces, as the system lists them.

#include <string>
#include <vector>

#include "base/result.hpp"

namespace varuno::platform {

struct InterfaceAddress {
    std::string name;  // the interface, as the system calls it
    std::string ipv4;  // dotted decimal
};

// Every IPv4 address of every interface, in the system's order; the system's error text when
// the interfaces cannot be listed.
Result<std::vector<InterfaceAddress>> list_interface_addresses();

}  // namespace varuno::platform
