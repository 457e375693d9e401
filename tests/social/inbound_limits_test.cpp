// What the accepting side shares out: the slots of strangers and friends, one stranger's slot an
// address, one limit for a stranger's whole exchange, and a friend answered through a flood and
// through many sources that abandon their handshakes, a few places each or one, slow to dial
// again or quick.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <future>
#include <list>
#include <random>
#include <thread>

#include "social/connection_slots.hpp"
#include "social/direct_sides.hpp"
#include "support/quic_relay.hpp"
#include "support/secret_store_needed.hpp"

using namespace varuno;
using namespace varuno::social;
using namespace varuno::testing;
namespace ip = boost::asio::ip;

namespace {

// Datagrams a millisecond in the flood test: a flood's shape at a rate a loaded machine keeps.
constexpr int kFloodPerMillisecond = 87;

}  // namespace

TEST(ConnectionSlots, StrangersShareAFewOneAnAddressAndFriendsTakeAnyFreeOne) {
    ConnectionSlots slots(4, 2);
    std::list<ConnectionSlots::Slot> held;
    auto take = [&](bool is_friend, const std::string& source) {
        auto slot = slots.take(is_friend, source);
        if (slot) held.push_back(std::move(*slot));
        return slot.has_value();
    };
    struct Step {
        const char* what;
        bool is_friend;
        const char* source;
        bool granted;
    };
    const Step steps[] = {
        {"a stranger", false, "a", true},
        {"the same address again, on a new connection", false, "a", false},
        {"a second stranger", false, "b", true},
        {"a third stranger: their share is taken", false, "c", false},
        {"a friend from a stranger's address", true, "a", true},
        {"a friend takes the last one", true, "d", true},
        {"a friend, all taken", true, "e", false},
    };
    for (const auto& step : steps)
        EXPECT_EQ(take(step.is_friend, step.source), step.granted) << step.what;
    held.erase(held.begin());  // the first stranger's slot comes back, and its address
    EXPECT_TRUE(take(false, "a"));
    held.erase(std::next(held.begin(), 2));  // a friend's comes back: not for a third stranger
    EXPECT_FALSE(take(false, "c"));
    EXPECT_TRUE(take(true, "c"));
    // A stranger refused for want of a total slot keeps neither a share nor its address.
    ConnectionSlots full(2, 2);
    auto f1 = full.take(true, "f"), f2 = full.take(true, "f");
    EXPECT_FALSE(full.take(false, "a"));
    EXPECT_FALSE(full.take(false, "b"));
    f1.reset();
    f2.reset();
    EXPECT_TRUE(full.take(false, "a"));
    EXPECT_TRUE(full.take(false, "b"));
    // An address whose connection has ended serves its next one at once, before the ended
    // one's handler has given its slot back; that slot's going then frees nothing of the next.
    ConnectionSlots quick(4, 4);
    bool ended = false;
    auto first = quick.take(false, "a", [&] { return ended; });
    ASSERT_TRUE(first);
    EXPECT_FALSE(quick.take(false, "a", [] { return false; }));
    ended = true;
    auto second = quick.take(false, "a", [] { return false; });
    EXPECT_TRUE(second);
    first.reset();
    EXPECT_FALSE(quick.take(false, "a"));
}

TEST(DirectConnection, StrangersShareAFewConnectionsAndFriendsFindTheRest) {
    VARUNO_NEEDS_SECRET_STORE();
    FriendAndStranger sides;
    auto& [a, pal, stranger, to] = sides;
    auto ask = [&](Side& from) {
        return kind_of(connect_friend(from.endpoint(), to, request::Status{from.address()}));
    };
    // Strangers on hosts of their own; connections that never open a stream hold their slot
    // for the handler's whole wait.
    std::list<Elsewhere> strangers;
    std::vector<std::shared_ptr<quic::Connection>> held;
    for (std::size_t i = 0; i < kStrangerConnections; ++i) {
        auto c = dial(*strangers.emplace_back("127.0.0." + std::to_string(10 + i)).endpoint, to);
        ASSERT_TRUE(c) << i << ": " << c.error().message;
        held.push_back(*c);
    }
    EXPECT_EQ(ask(stranger), kUnreachable);  // the strangers' share is taken
    EXPECT_EQ(ask(pal), "status");

    // A friend takes what is left of the total, and no more.
    std::vector<std::shared_ptr<quic::Connection>> pals;
    for (std::size_t i = kStrangerConnections; i < kMaxInboundConnections; ++i) {
        auto c = dial(*pal.endpoint(), to);
        ASSERT_TRUE(c) << i << ": " << c.error().message;
        pals.push_back(*c);
    }
    EXPECT_EQ(ask(pal), kUnreachable);
    pals.pop_back();  // its handler ends with the connection
    EXPECT_EQ(ask_until([&] { return ask(pal); }, "status"), "status");
}

TEST(DirectConnection, OneAddressHoldsOneStrangersSlotHoweverOftenItDials) {
    VARUNO_NEEDS_SECRET_STORE();
    Side a;
    a.start();
    auto to = a.address();
    // A re-dialler: a new socket, so a new port, for every connection, each held without a word.
    std::list<Elsewhere> redialler;
    std::vector<std::shared_ptr<quic::Connection>> held;
    for (std::size_t i = 0; i < kStrangerConnections + 2; ++i)
        if (auto c = dial(*redialler.emplace_back("127.0.0.2").endpoint, to)) held.push_back(*c);

    // A stranger elsewhere still gets its friend request through.
    Elsewhere other("127.0.0.3");
    auto code = a.code();
    EXPECT_EQ(kind_of(connect_friend(other.endpoint, code.address,
                                     request::Friend{other.address, "다른 사람", code.token})),
              "recorded");
    EXPECT_TRUE(a.friends().contains(other.address.id));

    // The re-dialler's next connection waits until the one it holds is gone.
    auto& again = redialler.front();
    auto ask = [&] {
        return kind_of(connect_friend(again.endpoint, to, request::Status{again.address}));
    };
    EXPECT_EQ(ask(), kUnreachable);
    held.clear();
    EXPECT_EQ(ask_until(ask, "status"), "status");
}

TEST(DirectConnection, AStrangerHasOneLimitForTheWholeExchangeAFriendOneForEachStep) {
    VARUNO_NEEDS_SECRET_STORE();
    FriendAndStranger sides;
    auto& [a, pal, stranger, to] = sides;
    // The stream opens after 5 s and the request is whole 4 s later: each step within its
    // 8 s, the two together past them.
    auto slow_status = [&](Side& from) -> std::string {
        auto deadline = quic::Deadline::clock::now() + std::chrono::seconds(20);
        auto conn = from.endpoint()->connect(to.id.bytes, to.candidates, deadline);
        if (!conn) return conn.error().message;
        auto stream = (*conn)->open_stream(deadline);
        if (!stream) return stream.error().message;
        auto frame = *frame_message(Request{request::Status{from.address()}});
        std::span bytes(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
        std::this_thread::sleep_for(std::chrono::seconds(5));
        (void)(*stream)->write_all(bytes.first(2), deadline);
        std::this_thread::sleep_for(std::chrono::seconds(4));
        (void)(*stream)->write_all(bytes.subspan(2), deadline);
        StreamFrames frames(**stream, deadline);
        return kind_of(read_friend_reply(frames));
    };
    auto from_stranger = std::async(std::launch::async, [&] { return slow_status(stranger); });
    EXPECT_EQ(slow_status(pal), "status");
    EXPECT_NE(from_stranger.get(), "status");
}

// Initial-shaped datagrams with random connection ids sent to a port, `per_ms` each
// millisecond, while it lives.
class InitialFlood {
  public:
    InitialFlood(std::uint16_t port, int per_ms) {
        thread_ = std::thread([this, port, per_ms] {
            boost::asio::io_context io;
            ip::udp::socket socket(io, ip::udp::endpoint(ip::address_v4::loopback(), 0));
            ip::udp::endpoint to(ip::address_v4::loopback(), port);
            std::mt19937 random(7);
            std::array<std::uint8_t, 1200> d{};
            auto next = std::chrono::steady_clock::now();
            while (!stop_) {
                for (int i = 0; i < per_ms; ++i) {
                    for (auto& byte : d) byte = static_cast<std::uint8_t>(random());
                    // Long header, Initial, version 1, 18-byte and 8-byte ids, no token, and a
                    // length that covers the rest.
                    std::size_t at = 0;
                    d[at++] = 0xc3;
                    for (std::uint8_t v : {0, 0, 0, 1}) d[at++] = v;
                    d[at] = 18;
                    at += 1 + 18;
                    d[at] = 8;
                    at += 1 + 8;
                    d[at++] = 0;
                    std::size_t rest = d.size() - at - 2;
                    d[at++] = static_cast<std::uint8_t>(0x40 | (rest >> 8));
                    d[at++] = static_cast<std::uint8_t>(rest & 0xff);
                    boost::system::error_code ec;
                    socket.send_to(boost::asio::buffer(d), to, 0, ec);
                    ++sent_;
                }
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~InitialFlood() {
        stop_ = true;
        thread_.join();
    }
    long sent() const { return sent_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

TEST(DirectConnection, AFriendIsAnsweredWithinASecondDuringAFloodAndAnIdleStranger) {
    VARUNO_NEEDS_SECRET_STORE();
    FriendAndStranger sides;
    auto& [a, pal, stranger, to] = sides;
    InitialFlood flood(to.candidates[0].port(), kFloodPerMillisecond);
    // The stranger dials more than the total and holds what it gets without a word.
    std::vector<std::shared_ptr<quic::Connection>> idle;
    for (std::size_t i = 0; i < kMaxInboundConnections + 8; ++i)
        if (auto c = stranger.endpoint()->connect(
                to.id.bytes, to.candidates, quic::Deadline::clock::now() + std::chrono::seconds(5)))
            idle.push_back(*c);
    for (int round = 0; round < 3; ++round) {
        auto started = std::chrono::steady_clock::now();
        auto status = connect_friend(pal.endpoint(), to, request::Status{pal.address()});
        auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(status) << round << ": " << status.error().message;
        EXPECT_EQ(std::get<reply::Status>(*status).relation, Relation::friend_);
        EXPECT_LT(took, std::chrono::seconds(1)) << round;
    }
    EXPECT_GT(flood.sent(), 0);
}

namespace {

// Sources that each hold `places` handshake places and never finish them, `sources` of them:
// each follows the Retry, so its address is proven, and never answers the server's flight (the
// server's answers do not reach it). Once its dial gives up, `gives_up_after` on, it dials
// again at once, each source at its own moment. Answers how many of `asks` friend's asks were
// answered within a second, and what the others met.
struct AbandonedAnswers {
    int answered = 0;
    std::vector<std::string> misses;
};
AbandonedAnswers ask_while_sources_abandon(std::size_t source_count, std::size_t places,
                                           std::chrono::milliseconds gives_up_after, int asks,
                                           int misses_allowed) {
    AbandonedAnswers result;
    Side a, pal;
    a.start();
    pal.start();
    befriend(a, pal);
    auto to = a.address();
    Elsewhere abandoner("127.0.0.1");
    std::list<Relay> sources;
    for (std::size_t i = 0; i < source_count; ++i)
        sources.emplace_back(quic::UdpAddress(to.candidates[0].address(), to.candidates[0].port()),
                             Relay::Pass::retries_back,
                             ip::make_address_v4("127.0." + std::to_string(1 + i / 200) + "." +
                                                 std::to_string(10 + i % 200)));
    std::atomic<bool> done{false};
    std::vector<std::thread> dialling;
    for (auto& source : sources)
        dialling.emplace_back([&, i = dialling.size()] {
            std::this_thread::sleep_for(std::chrono::seconds(1) * i / source_count);
            std::vector<quic::UdpAddress> via(places, source.address());
            while (!done)
                (void)abandoner.endpoint->connect(to.id.bytes, via,
                                                  quic::Deadline::clock::now() + gives_up_after);
        });
    auto proven = [&] {
        std::size_t retries = 0;
        for (auto& source : sources) retries += static_cast<std::size_t>(source.retries.load());
        return retries;
    };
    // Every source has dialled its share and been asked to prove its address.
    for (int i = 0; i < 1000 && proven() < source_count * places; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(proven(), source_count * places);

    for (int ask = 0; ask < asks; ++ask) {
        auto started = std::chrono::steady_clock::now();
        auto status = connect_friend(pal.endpoint(), to, request::Status{pal.address()});
        auto took = std::chrono::steady_clock::now() - started;
        if (status && took < std::chrono::seconds(1))
            ++result.answered;
        else
            result.misses.push_back(
                kind_of(status) + " after " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                " ms");
        if (static_cast<int>(result.misses.size()) > misses_allowed) break;  // failed already
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    done = true;
    abandoner.endpoint->close();
    for (auto& t : dialling) t.join();
    return result;
}

}  // namespace

TEST(DirectConnection, AFriendIsAnsweredWithinASecondWhileManySourcesAbandonHandshakes) {
    VARUNO_NEEDS_SECRET_STORE();
    using namespace std::chrono_literals;
    struct Shape {
        std::size_t sources, places;  // each source holding so many
        // Each dial given up after so long and made again at once.
        std::chrono::milliseconds gives_up_after;
        int asks, misses_allowed;
    } shapes[] = {
        // Sources enough to want every handshake place four times over, each its whole share.
        {4 * quic::kHandshakePlaces / quic::kPlacesPerSource, quic::kPlacesPerSource, 1s, 20, 1},
        // Sources of one place each, about four times as many as the places.
        {250, 1, 1s, 100, 1},
        // Twice as many as the places, each dial given up after 10 ms and made again at once.
        {2 * quic::kHandshakePlaces, 1, 10ms, 100, 1},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.sources) + " sources of " + std::to_string(shape.places) +
                     " dialling every " + std::to_string(shape.gives_up_after.count()) + " ms");
        const auto result = ask_while_sources_abandon(
            shape.sources, shape.places, shape.gives_up_after, shape.asks, shape.misses_allowed);
        EXPECT_GE(result.answered, shape.asks - shape.misses_allowed)
            << ::testing::PrintToString(result.misses);
    }
}
