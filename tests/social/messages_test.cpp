// The friends protocol's frames and messages, and the social action's reader.
#include "social/messages.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "social/action.hpp"

using namespace varuno;
using namespace varuno::social;

namespace {

// One direction of a stream in memory; counts what the reader took.
struct Pipe : FrameWriter, FrameReader {
    std::string bytes;
    std::size_t read_at = 0;
    varuno::Status write_all(std::span<const std::uint8_t> b) override {
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
        return {};
    }
    varuno::Status read_exact(std::span<std::uint8_t> into) override {
        if (bytes.size() - read_at < into.size()) return fail("stream ended");
        std::memcpy(into.data(), bytes.data() + read_at, into.size());
        read_at += into.size();
        return {};
    }
};

std::string frame(std::uint32_t n, std::string payload) {
    std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                    static_cast<char>(n >> 8), static_cast<char>(n)};
    return out + payload;
}

NodeId node(std::uint8_t n) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(n);
    return PeerKey::from_seed(seed).id;
}

}  // namespace

TEST(FriendFrame, LengthBoundsAtZeroAndTheLimit) {
    // A status reply padded with an unknown member to exactly the payload size wanted.
    auto padded = [](std::size_t size) {
        std::string head = R"({"kind":"status","x":")";
        return head + std::string(size - head.size() - 2, 'a') + "\"}";
    };
    Pipe at_limit;
    at_limit.bytes = frame(8192, padded(8192)) + "after";
    auto ok = read_friend_reply(at_limit);
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(at_limit.read_at, 4u + 8192u);  // nothing after the frame is read

    for (std::uint32_t n : {0u, 8193u}) {
        Pipe p;
        p.bytes = frame(n, n ? padded(n) : "");
        auto r = read_friend_reply(p);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, kBadMessageLength);
        EXPECT_EQ(p.read_at, 4u);  // the payload is never read
    }
}

TEST(FriendFrame, WritesCompactAndRefusesOversizedBeforeAnyByte) {
    Pipe p;
    ASSERT_TRUE(write_friend_message(p, Reply{reply::Status{}}));
    std::string status = R"({"kind":"status","relation":null,"presence":null,"offer":null})";
    EXPECT_EQ(p.bytes, frame(status.size(), status));
    ASSERT_TRUE(write_friend_message(p = Pipe{}, Reply{reply::WorldClosed{}}));
    std::string closed = R"({"kind":"world_closed"})";
    EXPECT_EQ(p.bytes, frame(closed.size(), closed));

    // Korean syllables count three bytes each.
    Address address{node(1), {*parse_socket_address("127.0.0.1:40000")}};
    auto request_with_name = [&](std::size_t syllables) {
        std::string name;
        for (std::size_t i = 0; i < syllables; ++i) name += "가";
        return Request{request::Friend{address, name, Token::random()}};
    };
    auto base = frame_message(request_with_name(0))->size() - 4;
    std::size_t fits = (kMaxFramePayload - base) / 3;
    EXPECT_TRUE(frame_message(request_with_name(fits)));
    Pipe big;
    auto r = write_friend_message(big, request_with_name(fits + 1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kMessageTooLarge);
    EXPECT_TRUE(big.bytes.empty());
}

TEST(FriendMessages, ReadingRules) {
    auto id = node(2).text();
    auto token = Token::random().text();
    auto addr = R"({"id":")" + id + R"(","candidates":["127.0.0.1:40000"],"extra":1})";
    struct Case {
        std::string json;
        bool request;
        bool reads;
    };
    const std::vector<Case> cases = {
        {R"({"kind":"status"})", false, true},
        {R"({"kind":"ready","extra":1})", false, true},
        {R"({"relation":"friend","kind":"status","presence":{"playing":true,"version":"1.20.1","x":0},"z":[]})",
         false, true},
        {R"({"kind":"status","presence":{"playing":"yes","version":null}})", false, false},
        {R"({"kind":"status","offer":{"token":")" + token +
             R"(","game":{"version":"1","loader":"vanilla"}}})",
         false, true},
        {R"({"kind":"status","offer":{"token":")" + token + R"(","game":{"version":"1"}}})", false,
         false},
        {R"({"kind":"ready","kind":"ready"})", false, false},
        {R"({"kind":"maybe"})", false, false},
        {R"({"kind":"recorded"} x)", false, false},
        {R"(  {"kind":"denied"}  )", false, true},
        {R"({"kind":"friend","address":)" + addr + R"(,"name":"벗","token":")" + token + "\"}",
         true, true},
        {R"({"kind":"friend","address":)" + addr + R"(,"token":")" + token + "\"}", true, false},
        {R"({"kind":"friend","address":)" + addr + R"(,"name":5,"token":")" + token + "\"}", true,
         false},
        {R"({"kind":"check","token":"not-a-uuid"})", true, false},
        {R"({"kind":"game","token":")" + token + "\"}", true, true},
        {R"({"kind":"status","address":{"id":")" + id.substr(1) + R"(","candidates":[]}})", true,
         false},
    };
    for (const auto& c : cases) {
        bool reads =
            c.request ? bool(record::read<Request>(c.json)) : bool(record::read<Reply>(c.json));
        EXPECT_EQ(reads, c.reads) << c.json;
    }
    auto status = record::read<Reply>(R"({"kind":"status"})");
    auto& s = std::get<reply::Status>(*status);
    EXPECT_FALSE(s.relation || s.presence || s.offer);
    auto game = record::read<Game>(R"({"version":"1.20.1","loader":"fabric"})");
    ASSERT_TRUE(game);
    EXPECT_FALSE(game->loader_version);
}

TEST(SocialActionReader, ReadsTheTenShapes) {
    auto id = node(3).text();
    struct Case {
        std::string json;
        bool reads;
    };
    const std::vector<Case> cases = {
        {R"({"kind":"stop"})", true},
        {R"({"kind":"stop","id":"x"})", true},
        {R"({"kind":"start","name":"a"})", true},
        {R"({"kind":"start","name":"a","port":null,"advertised":null})", true},
        {R"({"kind":"start","name":"a","port":80})", true},
        {R"({"kind":"start","name":"a","port":70000})", false},
        {R"({"kind":"start","name":"a","port":-1})", false},
        {R"({"kind":"start","name":"a","port":"4000"})", false},
        {R"({"kind":"start","name":"a","port":4000.0})", false},
        {R"({"kind":"start","name":"a","advertised":"10.0.0.1"})", false},
        {R"({"kind":"start","name":"a","advertised":"example.com:4000"})", false},
        {R"({"kind":"start","name":"a","advertised":"[fd00::1]:4000"})", true},
        {R"({"kind":"change","id":")" + id + R"(","choice":"Accept"})", false},
        {R"({"kind":"change","id":")" + id + R"(","choice":"unblock"})", true},
        {R"({"kind":"visibility","id":")" + id + R"(","value":"friends"})", false},
        {R"({"kind":"visibility","id":")" + id + R"(","value":"version"})", true},
        {R"({"kind":"request","code":"VA1.x"})", false},
        {R"({"kind":"request","code":"VA1.x","alias":"b"})", true},
        {R"({"kind":"sync"})", false},
        {R"({"kind":"sync","id":"abc"})", false},
        {R"({"kind":"sync","id":")" + id + "\"}", true},
        {R"({"kind":"join","id":")" + id + R"(","instance":"i","note":"x"})", true},
        {R"({"kind":"invite","id":")" + id + R"(","instance":"i"})", true},
        {R"({"kind":"decline_invite","id":")" + id + "\"}", true},
        {R"({"kind":"disconnect","id":")" + id + R"(","id":")" + id + "\"}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bool(record::read<Action>(c.json)), c.reads) << c.json;
    auto start = record::read<Action>(R"({"kind":"start","name":"a"})");
    auto& s = std::get<action::Start>(*start);
    EXPECT_FALSE(s.advertised || s.port);
}
