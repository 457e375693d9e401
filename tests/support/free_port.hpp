#pragma once
// A loopback port nothing listens on now, for servers a test starts. It is taken from below the
// kernel's ephemeral range: a port the kernel handed out (bind to 0) can be handed to another
// test's socket before our server binds it, while a port below the range is only ever taken on
// purpose. Random, so parallel tests rarely try the same one.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

namespace varuno::testing {

inline bool port_is_free(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

inline std::uint16_t free_port() {
    unsigned low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    if (low > 2048) {
        const unsigned first = low > 22048 ? low - 20000 : 1024;
        std::mt19937 pick(std::random_device{}());
        std::uniform_int_distribution<unsigned> in(first, low - 1);
        for (int tries = 0; tries < 200; ++tries) {
            const auto port = static_cast<std::uint16_t>(in(pick));
            if (port_is_free(port)) return port;
        }
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace varuno::testing
