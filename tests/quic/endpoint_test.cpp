// Two QUIC endpoints in one process on loopback: mutual authentication by key, the application
// protocol, streams with their ends and resets, and closing on the last handle.
#include "quic/endpoint.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <future>
#include <thread>

using namespace varuno;
using namespace varuno::quic;
namespace ip = boost::asio::ip;

namespace {

constexpr std::string_view kAlpn = "varuno/social/1";

Deadline in_seconds(int s) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(s);
}

std::shared_ptr<Endpoint> endpoint(std::uint8_t seed, std::string alpn = std::string(kAlpn),
                                   bool key = true) {
    EndpointConfig config;
    config.secret_key.fill(seed);
    config.alpn = std::move(alpn);
    config.present_key = key;
    auto e = Endpoint::bind(config);
    EXPECT_TRUE(e) << e.error().message;
    return e ? *e : nullptr;
}

UdpAddress loopback(const Endpoint& e, bool v6) {
    auto port = e.local_addresses()[0].port();
    return v6 ? UdpAddress(ip::address_v6::loopback(), port)
              : UdpAddress(ip::address_v4::loopback(), port);
}

// Serves one connection: takes it, echoes one stream's bytes until its end, then finishes.
std::future<Result<PublicKey>> serve_echo(std::shared_ptr<Endpoint> server) {
    return std::async(std::launch::async, [server]() -> Result<PublicKey> {
        auto incoming = server->accept();
        if (!incoming) return fail("closed");
        VARUNO_TRY(conn, incoming->handshake(in_seconds(5)));
        VARUNO_TRY(stream, conn->accept_stream(in_seconds(5)));
        std::array<std::uint8_t, 4096> buf{};
        for (;;) {
            VARUNO_TRY(n, stream->read_some(buf, in_seconds(5)));
            if (n == 0) break;
            VARUNO_CHECK(stream->write_all(std::span(buf.data(), n), in_seconds(5)));
        }
        VARUNO_CHECK(stream->finish());
        VARUNO_CHECK(stream->wait_delivered(in_seconds(5)));
        return conn->remote_id();
    });
}

}  // namespace

TEST(QuicEndpoint, MutuallyAuthenticatedOnIpv4AndIpv6) {
    auto server = endpoint(1);
    auto client = endpoint(2);
    ASSERT_TRUE(server && client);
    EXPECT_NE(server->id(), client->id());
    for (bool v6 : {false, true}) {
        auto served = serve_echo(server);
        std::array to{loopback(*server, v6)};
        auto conn = client->connect(server->id(), to, in_seconds(5));
        ASSERT_TRUE(conn) << conn.error().message;
        EXPECT_EQ((*conn)->remote_id(), server->id());
        auto stream = (*conn)->open_stream(in_seconds(5));
        ASSERT_TRUE(stream);
        std::string hello = "안녕, 친구";
        ASSERT_TRUE((*stream)->write_all(
            std::span(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()),
            in_seconds(5)));
        ASSERT_TRUE((*stream)->finish());
        std::string back(hello.size(), '\0');
        ASSERT_TRUE((*stream)->read_exact(
            std::span(reinterpret_cast<std::uint8_t*>(back.data()), back.size()), in_seconds(5)));
        EXPECT_EQ(back, hello);
        std::array<std::uint8_t, 1> more{};
        EXPECT_EQ((*stream)->read_some(more, in_seconds(5)), std::size_t{0});  // the peer's FIN
        auto seen = served.get();
        ASSERT_TRUE(seen) << seen.error().message;
        EXPECT_EQ(*seen, client->id());  // the accepting side learnt the dialler's key
    }
}

TEST(QuicEndpoint, AWrongKeyAWrongProtocolAndNoKeyAreRefused) {
    auto server = endpoint(3);
    ASSERT_TRUE(server);
    std::atomic<int> handed{0};
    std::vector<std::shared_ptr<Connection>> kept;
    std::thread acceptor([&] {
        while (auto incoming = server->accept())
            if (auto conn = incoming->handshake(in_seconds(5))) {
                kept.push_back(*conn);
                ++handed;
            }
    });
    std::array to{loopback(*server, false)};

    auto client = endpoint(4);
    auto stranger = endpoint(5);
    auto wrong_id = client->connect(stranger->id(), to, in_seconds(5));
    EXPECT_FALSE(wrong_id);

    auto other_protocol = endpoint(6, "varuno/other/1");
    EXPECT_FALSE(other_protocol->connect(server->id(), to, in_seconds(5)));

    auto anonymous = endpoint(7, std::string(kAlpn), false);
    EXPECT_FALSE(anonymous->connect(server->id(), to, in_seconds(5)));

    // The right key still gets in.
    auto right = client->connect(server->id(), to, in_seconds(5));
    EXPECT_TRUE(right) << right.error().message;
    for (int i = 0; i < 500 && handed.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server->close();
    acceptor.join();
    EXPECT_EQ(handed.load(), 1);
}

TEST(QuicEndpoint, ResetsAndClosesReachThePeer) {
    auto server = endpoint(8);
    auto client = endpoint(9);
    auto peer_side = std::async(std::launch::async, [&]() -> Result<std::string> {
        auto incoming = server->accept();
        VARUNO_TRY(conn, incoming->handshake(in_seconds(5)));
        VARUNO_TRY(first, conn->accept_stream(in_seconds(5)));
        std::array<std::uint8_t, 16> buf{};
        auto reset = first->read_exact(buf, in_seconds(5));
        std::string seen = reset ? "read" : "reset";
        VARUNO_TRY(second, conn->accept_stream(in_seconds(5)));
        // The dialler drops its last handle: this read ends with the connection.
        auto closed = second->read_exact(buf, in_seconds(5));
        return seen + (closed ? " read" : " closed");
    });
    std::array to{loopback(*server, false)};
    {
        auto conn = client->connect(server->id(), to, in_seconds(5));
        ASSERT_TRUE(conn);
        auto s = (*conn)->open_stream(in_seconds(5));
        std::array<std::uint8_t, 3> some{1, 2, 3};
        ASSERT_TRUE((*s)->write_all(some, in_seconds(5)));
        (*s)->reset(7);
        auto t = (*conn)->open_stream(in_seconds(5));
        ASSERT_TRUE((*t)->write_all(some, in_seconds(5)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto seen = peer_side.get();
    ASSERT_TRUE(seen) << seen.error().message;
    EXPECT_EQ(*seen, "reset closed");
}

TEST(QuicEndpoint, BindFailsOnAPortInUseAndAcceptEndsOnClose) {
    auto first = endpoint(10);
    EndpointConfig config;
    config.secret_key.fill(11);
    config.alpn = kAlpn;
    config.port = first->local_addresses()[0].port();
    EXPECT_FALSE(Endpoint::bind(config));
    auto waiting = std::async(std::launch::async, [&] { return first->accept() == nullptr; });
    first->close();
    EXPECT_TRUE(waiting.get());
}
