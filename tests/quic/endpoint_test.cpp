// Two QUIC endpoints in one process on loopback: mutual authentication by key, the application
// protocol, streams with their ends and resets, and closing on the last handle.
#include "quic/endpoint.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <future>
#include <thread>

#include "support/quic_relay.hpp"

using namespace varuno;
using namespace varuno::quic;
using varuno::testing::Relay;
namespace ip = boost::asio::ip;

namespace {

constexpr std::string_view kAlpn = "varuno/social/1";

// Counts from the moment of the call, so a step that calls it afresh gets its whole allowance,
// whatever earlier steps have used up.
Deadline in_seconds(int s) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(s);
}

// The seed fills the whole secret key, so one seed stands for one identity, and tests that need
// two parties pass two seeds. A failed bind is recorded as a test failure and comes back as null.
std::shared_ptr<Endpoint> endpoint(std::uint8_t seed, std::string alpn = std::string(kAlpn),
                                   bool key = true, std::size_t initials_per_second = 16) {
    EndpointConfig config;
    config.secret_key.fill(seed);
    config.alpn = std::move(alpn);
    config.present_key = key;
    config.initials_per_second = initials_per_second;
    auto e = Endpoint::bind(config);
    EXPECT_TRUE(e) << e.error().message;
    return e ? *e : nullptr;
}

// Pairs the port of the first local address with the loopback address of the wanted family, so
// dialling over IPv6 relies on the endpoint answering on that same port there.
UdpAddress loopback(const Endpoint& e, bool v6) {
    auto port = e.local_addresses()[0].port();
    return v6 ? UdpAddress(ip::address_v6::loopback(), port)
              : UdpAddress(ip::address_v4::loopback(), port);
}

// Serves one connection: takes it, echoes one stream's bytes until its end, then finishes.
std::future<Result<PublicKey>> serve_echo(std::shared_ptr<Endpoint> server) {
    // Needs its own thread because accept blocks until a connection or a close, while the test
    // goes on to dial. The captured pointer keeps the endpoint alive as long as the task runs.
    return std::async(std::launch::async, [server]() -> Result<PublicKey> {
        auto conn = server->accept();
        if (!conn) return fail("closed");
        VARUNO_TRY(stream, conn->accept_stream(in_seconds(5)));
        std::array<std::uint8_t, 4096> buf{};
        for (;;) {
            VARUNO_TRY(n, stream->read_some(buf, in_seconds(5)));
            if (n == 0) break;
            VARUNO_CHECK(stream->write_all(std::span(buf.data(), n), in_seconds(5)));
        }
        VARUNO_CHECK(stream->finish());
        // `conn` is local and may be the last handle, whose drop closes the connection; returning
        // before the echo is delivered could cut off its tail.
        VARUNO_CHECK(stream->wait_delivered(in_seconds(5)));
        return conn->remote_id();
    });
}

}  // namespace

TEST(QuicEndpoint, ADiallerFollowsTheRetryOfAServerUnderAFlood) {
    // 0: every new Initial is answered with a Retry, as under a flood.
    struct Case {
        std::size_t initials_per_second;
        int retries;
    };
    // With 0 a second even the first Initial is met by a Retry, so the relay counts 1; with 16 the
    // single dial stays under the limit and it counts 0.
    for (auto [per_second, retries] : {Case{0, 1}, Case{16, 0}}) {
        auto server = endpoint(12, std::string(kAlpn), true, per_second);
        auto client = endpoint(13);
        Relay relay(loopback(*server, false));
        auto served = serve_echo(server);
        std::array to{relay.address()};
        auto conn = client->connect(server->id(), to, in_seconds(5));
        ASSERT_TRUE(conn) << conn.error().message;
        auto stream = (*conn)->open_stream(in_seconds(5));
        ASSERT_TRUE(stream);
        std::array<std::uint8_t, 3> hello{1, 2, 3}, back{};
        ASSERT_TRUE((*stream)->write_all(hello, in_seconds(5)));
        ASSERT_TRUE((*stream)->finish());
        ASSERT_TRUE((*stream)->read_exact(back, in_seconds(5)));
        EXPECT_EQ(back, hello);
        auto seen = served.get();
        ASSERT_TRUE(seen) << seen.error().message;
        EXPECT_EQ(*seen, client->id());
        EXPECT_EQ(relay.retries.load(), retries) << per_second;
    }
}

TEST(QuicEndpoint, AServerDropsAHandshakeNotDoneWithinItsLimit) {
    EndpointConfig config;
    config.secret_key.fill(14);
    config.alpn = kAlpn;
    // Far below the client's 2 s wait, so the server's limit runs out while the client is still
    // trying.
    config.handshake_limit = std::chrono::milliseconds(300);
    auto server = *Endpoint::bind(config);
    auto client = endpoint(15);
    Relay relay(loopback(*server, false), Relay::Pass::first_only);
    std::array to{relay.address()};
    EXPECT_FALSE(client->connect(server->id(), to, in_seconds(2)));
    relay.finish();
    // An unset time means no answer was seen, and the difference checked below would then say
    // nothing about the server's limit.
    ASSERT_NE(relay.first_answer, std::chrono::steady_clock::time_point{});
    // Kept longer, it would have sent its flight again once its first loss timer ran out (1 s).
    EXPECT_LT(relay.last_answer - relay.first_answer, std::chrono::milliseconds(800));
}

// Whether `ready` comes to hold within 5 s.
bool eventually(const std::function<bool()>& ready) {
    for (int i = 0; i < 500; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, since the condition may have come true during the final sleep.
    return ready();
}

TEST(QuicEndpoint, OneSourceAddressHoldsAFewOfThePlacesForHandshakes) {
    // Handshakes left hanging hold their places for the server's whole limit, longer than the
    // peers below wait.
    auto server_with_long_limit = [](std::uint8_t seed) {
        EndpointConfig config;
        config.secret_key.fill(seed);
        config.alpn = kAlpn;
        config.handshake_limit = std::chrono::seconds(10);
        return *Endpoint::bind(config);
    };
    // Many handshakes at once from one socket, through `via`.
    auto dial_many = [](const std::shared_ptr<Endpoint>& from, PublicKey to, UdpAddress via,
                        std::size_t count) {
        // Captures by copy, since the task runs on after this lambda has returned and its
        // parameters are gone.
        return std::async(std::launch::async, [=] {
            std::vector<UdpAddress> candidates(count, via);
            // The 12 s outlast the server's 10 s limit, so the dialler does not give up while its
            // handshakes should still be holding places.
            return from->connect(to, candidates, in_seconds(12));
        });
    };
    {
        // One address follows every Retry and never finishes: a peer elsewhere finds a place.
        auto server = server_with_long_limit(16);
        auto hog = endpoint(17), pal = endpoint(18);
        Relay via(loopback(*server, false), Relay::Pass::retries_back,
                  ip::make_address_v4("127.0.0.2"));
        auto hogging = dial_many(hog, server->id(), via.address(), 80);
        // Its 80 Initials and the 64 it sends again with a token.
        ASSERT_TRUE(eventually([&] { return via.passed >= 144; }));
        // The count shows what the relay has passed on, not what the server has handled; the pause
        // gives it time to fill the places.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::array to{loopback(*server, false)};
        // 3 s end well before the hanging handshakes reach their 10 s limit, so success cannot
        // come from places that expired.
        auto conn = pal->connect(server->id(), to, in_seconds(3));
        EXPECT_TRUE(conn) << conn.error().message;
        // Closed before the get, which waits for the dial to end and could otherwise last until
        // its 12 s deadline.
        hog->close();
        (void)hogging.get();
    }
    {
        // Initials sent in an address's name that nothing proves: its owner proves it and takes
        // one of their places.
        auto server = server_with_long_limit(19);
        auto spoofer = endpoint(20), owner = endpoint(21);
        auto host = ip::make_address_v4("127.0.0.3");
        // Both relays share one host and differ by port, so the server sees the same address
        // behind the unanswered Initials and the owner's dial.
        Relay spoofed(loopback(*server, false), Relay::Pass::nothing_back, host);
        Relay own(loopback(*server, false), Relay::Pass::all, host);
        auto spoofing = dial_many(spoofer, server->id(), spoofed.address(), 16);
        ASSERT_TRUE(eventually([&] { return spoofed.passed >= 16; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::array to{own.address()};
        auto conn = owner->connect(server->id(), to, in_seconds(3));
        EXPECT_TRUE(conn) << conn.error().message;
        spoofer->close();
        (void)spoofing.get();
    }
}

TEST(QuicEndpoint, MutuallyAuthenticatedOnIpv4AndIpv6) {
    auto server = endpoint(1);
    auto client = endpoint(2);
    ASSERT_TRUE(server && client);
    EXPECT_NE(server->id(), client->id());
    for (bool v6 : {false, true}) {
        // Started anew in each round, because one call serves a single connection while the server
        // itself stays up for both families.
        auto served = serve_echo(server);
        std::array to{loopback(*server, v6)};
        auto conn = client->connect(server->id(), to, in_seconds(5));
        ASSERT_TRUE(conn) << conn.error().message;
        EXPECT_EQ((*conn)->remote_id(), server->id());
        auto stream = (*conn)->open_stream(in_seconds(5));
        ASSERT_TRUE(stream);
        // Sizes here are in bytes: in UTF-8 four Hangul syllables of 3 bytes, a comma and a space
        // make 14, which is what `back` must hold.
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
    // Holds on to each accepted connection, as dropping the last handle would close it. `kept`
    // belongs to this thread until the join, while the counter is atomic because the test polls it
    // meanwhile.
    std::thread acceptor([&] {
        while (auto conn = server->accept()) {
            kept.push_back(conn);
            ++handed;
        }
    });
    std::array to{loopback(*server, false)};

    auto client = endpoint(4);
    auto stranger = endpoint(5);
    // The address is the server's but the expected key is the stranger's, so the dial must fail
    // although a willing endpoint answers there.
    auto wrong_id = client->connect(stranger->id(), to, in_seconds(5));
    EXPECT_FALSE(wrong_id);

    auto other_protocol = endpoint(6, "varuno/other/1");
    EXPECT_FALSE(other_protocol->connect(server->id(), to, in_seconds(5)));

    // The protocol is the right one and just the key is left out, so the refusal can be put down
    // to that.
    auto anonymous = endpoint(7, std::string(kAlpn), false);
    EXPECT_FALSE(anonymous->connect(server->id(), to, in_seconds(5)));

    // The right key still gets in.
    auto right = client->connect(server->id(), to, in_seconds(5));
    EXPECT_TRUE(right) << right.error().message;
    // The dialler may finish connecting before the acceptor has counted the connection, so this
    // waits up to about 1 s (500 times 2 ms).
    for (int i = 0; i < 500 && handed.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Closing makes accept return null, which ends the acceptor's loop; joining first would wait
    // forever.
    server->close();
    acceptor.join();
    // Read after the join, so the count is final: 1 is the right key's connection, and none of the
    // three refused dials reached accept.
    EXPECT_EQ(handed.load(), 1);
}

TEST(QuicEndpoint, ResetsAndClosesReachThePeer) {
    auto server = endpoint(8);
    auto client = endpoint(9);
    auto peer_side = std::async(std::launch::async, [&]() -> Result<std::string> {
        auto conn = server->accept();
        if (!conn) return fail("closed");
        VARUNO_TRY(first, conn->accept_stream(in_seconds(5)));
        std::array<std::uint8_t, 16> buf{};
        // Asks for 16 bytes where the dialler writes 3, so the read cannot be satisfied and has to
        // end with an error.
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
        // Opened after the reset of the first stream, which shows that a reset ends its own stream
        // and leaves the connection usable.
        auto t = (*conn)->open_stream(in_seconds(5));
        ASSERT_TRUE((*t)->write_all(some, in_seconds(5)));
        // Gives the second stream's bytes time to arrive before the block ends and drops the
        // handles; an earlier close could make the peer's accept_stream fail instead of its read.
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
    // The close below may come before or after this thread enters accept; either way the result
    // must be null.
    auto waiting = std::async(std::launch::async, [&] { return first->accept() == nullptr; });
    first->close();
    EXPECT_TRUE(waiting.get());
}
