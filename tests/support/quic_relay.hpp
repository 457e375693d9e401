#pragma once
// A relay between one QUIC dialler and a server, on a loopback address of its own choosing.

#include <poll.h>

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <thread>

namespace varuno::testing {

// Passes the datagrams of one dialler to a server and back, counting the server's Retry packets,
// from a loopback address of its own choosing. What it lets through: everything; only the
// dialler's first datagram and nothing back (noting when the server last sent); everything
// forth but only the Retries back (a handshake that never ends, from a proven address); or
// everything forth and nothing back (a source address that nothing proves).
struct Relay {
    enum class Pass { all, first_only, retries_back, nothing_back };
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket;
    boost::asio::ip::udp::endpoint server;
    Pass pass;
    std::atomic<int> retries{0};
    std::atomic<bool> stop{false};
    std::atomic<int> passed{0};
    std::chrono::steady_clock::time_point first_answer, last_answer;  // before `stop`
    std::thread thread;

    explicit Relay(boost::asio::ip::udp::endpoint to, Pass what = Pass::all,
                   boost::asio::ip::address_v4 at = boost::asio::ip::address_v4::loopback())
        : socket(io, boost::asio::ip::udp::endpoint(at, 0)), server(to), pass(what) {
        thread = std::thread([this] {
            std::array<std::uint8_t, 65536> buf{};
            boost::asio::ip::udp::endpoint dialler, from;
            while (!stop) {
                pollfd ready{socket.native_handle(), POLLIN, 0};
                if (::poll(&ready, 1, 20) != 1) continue;
                boost::system::error_code ec;
                auto n = socket.receive_from(boost::asio::buffer(buf), from, 0, ec);
                if (ec) continue;
                if (from == server) {
                    last_answer = std::chrono::steady_clock::now();
                    if (first_answer == std::chrono::steady_clock::time_point{})
                        first_answer = last_answer;
                    bool retry = n > 5 && (buf[0] & 0xf0) == 0xf0;
                    if (retry) ++retries;
                    if (pass == Pass::all || (pass == Pass::retries_back && retry))
                        socket.send_to(boost::asio::buffer(buf.data(), n), dialler, 0, ec);
                } else if (pass != Pass::first_only || passed == 0) {
                    ++passed;
                    dialler = from;
                    socket.send_to(boost::asio::buffer(buf.data(), n), server, 0, ec);
                }
            }
        });
    }
    ~Relay() { finish(); }
    void finish() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    boost::asio::ip::udp::endpoint address() const { return socket.local_endpoint(); }
};

}  // namespace varuno::testing
