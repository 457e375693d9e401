#include "servers/run/connection.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace varuno::servers {

namespace {

std::optional<sockaddr_in> ipv4_address(const std::string& ip, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) return std::nullopt;
    return address;
}

}  // namespace

BindTest test_bind(const std::string& ip, std::uint16_t port) {
    const auto address = ipv4_address(ip, port);
    if (!address) return BindTest::other;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return BindTest::other;
    // As the server's own listener will: a connection still closing does not hold the port.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
        ::listen(fd, 1) == 0;
    const int err = errno;
    ::close(fd);
    if (bound) return BindTest::bound;
    if (err == EADDRINUSE) return BindTest::in_use;
    if (err == EADDRNOTAVAIL) return BindTest::address_gone;
    return BindTest::other;
}

bool probe_tcp(const std::string& ip, std::uint16_t port, std::chrono::milliseconds deadline) {
    const auto address = ipv4_address(ip, port);
    if (!address) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        if (::poll(&waiting, 1, static_cast<int>(deadline.count())) == 1) {
            int err = 0;
            socklen_t length = sizeof err;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) == 0 && err == 0;
        }
    }
    ::close(fd);
    return connected;
}

std::string address_scope(std::string_view bind_ip, const std::vector<std::string>& listed) {
    in_addr parsed{};
    const std::string ip(bind_ip);
    if (std::find(listed.begin(), listed.end(), ip) == listed.end() ||
        ::inet_pton(AF_INET, ip.c_str(), &parsed) != 1)
        return "stale";
    const std::uint32_t value = ntohl(parsed.s_addr);
    const auto in = [value](std::uint32_t net, int bits) {
        return (value >> (32 - bits)) == (net >> (32 - bits));
    };
    if (in(0x7F000000u, 8)) return "loopback";
    if (in(0x0A000000u, 8) || in(0xAC100000u, 12) || in(0xC0A80000u, 16)) return "lan";
    return "stale";
}

}  // namespace varuno::servers
