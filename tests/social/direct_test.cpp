// The direct connection between launchers on loopback: starting it, friend requests and status
// questions between two launchers, and the limits of an exchange.
#include "social/direct.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <functional>
#include <future>
#include <list>
#include <random>
#include <thread>

#include "instances/instance_record.hpp"
#include "instances/instance_store.hpp"
#include "social/direct_sides.hpp"
#include "support/secret_store_needed.hpp"

using namespace varuno;
using namespace varuno::social;
using namespace varuno::testing;
namespace ip = boost::asio::ip;

namespace {

// A bare QUIC peer standing in for a launcher that misbehaves.
struct FakeFriend {
    std::shared_ptr<quic::Endpoint> endpoint;
    std::thread server;
    Address address;

    explicit FakeFriend(std::function<void(quic::Stream&)> on_stream) {
        quic::EndpointConfig config;
        config.secret_key.fill(0x42);
        config.alpn = kAlpn;
        endpoint = *quic::Endpoint::bind(config);
        address.id = *NodeId::from_bytes(endpoint->id());
        address.candidates = {
            SocketAddress(ip::address_v4::loopback(), endpoint->local_addresses()[0].port())};
        server = std::thread([this, on_stream] {
            std::vector<std::shared_ptr<quic::Connection>> kept;
            while (auto conn = endpoint->accept()) {
                kept.push_back(conn);
                auto stream =
                    conn->accept_stream(quic::Deadline::clock::now() + std::chrono::seconds(5));
                if (stream) on_stream(**stream);
            }
        });
    }
    ~FakeFriend() {
        endpoint->close();
        server.join();
    }
};

}  // namespace

TEST(DirectConnection, StartRules) {
    VARUNO_NEEDS_SECRET_STORE();
    Side a;
    EXPECT_EQ(enable_direct_connection(a.host, "a", std::nullopt, 1023).error().message,
              kPortTooLow);
    EXPECT_EQ(enable_direct_connection(a.host, " \t ", std::nullopt, 40000).error().message,
              kBadName);
    EXPECT_EQ(
        enable_direct_connection(a.host, "a", parse_socket_address("10.0.0.1:80"), some_port())
            .error()
            .message,
        kNoDirectAddress);
    EXPECT_FALSE(lock_social_state(*a.host)->direct);

    // Without a port: 39257 on both sockets.
    if (enable_direct_connection(a.host, "a", std::nullopt, std::nullopt)) {
        auto bound = a.endpoint()->local_addresses();
        EXPECT_EQ(bound[0].port(), kDefaultPort);
        EXPECT_EQ(bound[1].port(), kDefaultPort);
        EXPECT_TRUE(bound[1].address().is_v6());
        disable_direct_connection(*a.host);
    }
    auto port = a.start("  민수 ");
    EXPECT_EQ(*storage::get_setting(a.host->paths, kNameKey), "민수");
    auto first = a.endpoint();
    EXPECT_EQ(enable_direct_connection(a.host, "a", std::nullopt, some_port()).error().message,
              kAlreadyOn);
    EXPECT_EQ(a.endpoint(), first);

    Side b;
    EXPECT_EQ(enable_direct_connection(b.host, "b", std::nullopt, port).error().message,
              kNoUdpSocket);
    EXPECT_TRUE(b.start());

    // A code made before a stop is gone after the next start.
    (void)a.code();
    disable_direct_connection(*a.host);
    EXPECT_TRUE(first->closed());
    a.start();
    EXPECT_FALSE(lock_social_state(*a.host)->direct->code);
    // The node identifier stays the same across starts; only loopback goes into codes here.
    EXPECT_EQ(a.endpoint()->id(), first->id());
    auto own = a.address();
    ASSERT_EQ(own.candidates.size(), 1u);
    EXPECT_TRUE(own.candidates[0].address().is_loopback());
}

TEST(DirectConnection, AFriendRequestWithACodeAndThenItsStatus) {
    VARUNO_NEEDS_SECRET_STORE();
    Side a, b;
    a.start("아린");
    b.start("  보람 ");
    auto code = a.code();
    auto b_id = *NodeId::from_bytes(b.endpoint()->id());

    request::Friend ask{b.address(), "  보람 ", code.token};
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), code.address, ask)), "recorded");
    auto list = a.friends();
    ASSERT_TRUE(list.contains(b_id));
    EXPECT_EQ(list.at(b_id).relation, Relation::incoming);
    EXPECT_EQ(list.at(b_id).visibility, Visibility::hidden);
    EXPECT_EQ(list.at(b_id).name, "보람");
    EXPECT_FALSE(lock_social_state(*a.host)->direct->code);

    // A code serves one request.
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), code.address, ask)), "denied");

    auto status = connect_friend(b.endpoint(), code.address, request::Status{b.address()});
    ASSERT_TRUE(status) << status.error().message;
    auto& s = std::get<reply::Status>(*status);
    EXPECT_EQ(s.relation, Relation::incoming);
    EXPECT_FALSE(s.presence || s.offer);

    // An address naming another node than the connection's is refused and changes nothing.
    auto fresh = a.code();
    Address other = b.address();
    other.id = *NodeId::from_bytes(a.endpoint()->id());
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), fresh.address,
                                     request::Friend{other, "x", fresh.token})),
              "denied");
    EXPECT_EQ(a.friends().at(b_id).name, "보람");

    // An accepted friend who is shown "online" sees only that.
    list = a.friends();
    list.at(b_id).relation = Relation::friend_;
    list.at(b_id).visibility = Visibility::online;
    ASSERT_TRUE(save_friends(a.host->paths, list));
    status = connect_friend(b.endpoint(), code.address, request::Status{b.address()});
    EXPECT_EQ(std::get<reply::Status>(*status).presence, (Presence{false, std::nullopt}));

    // A blocked peer is denied everything.
    list.at(b_id).relation = Relation::blocked;
    ASSERT_TRUE(save_friends(a.host->paths, list));
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), code.address, request::Status{b.address()})),
              "denied");
    EXPECT_EQ(
        kind_of(connect_friend(b.endpoint(), code.address, request::Decline{Token::random()})),
        "denied");
}

TEST(InboundRequests, FriendRequestsAgainstTheListAndTheCode) {
    VARUNO_NEEDS_SECRET_STORE();
    Side a, b;
    a.start();
    b.start();
    auto b_id = *NodeId::from_bytes(b.endpoint()->id());
    auto ask = [&](std::string name) {
        auto code = a.code();
        return kind_of(connect_friend(b.endpoint(), code.address,
                                      request::Friend{b.address(), name, code.token}));
    };

    // A listed friend stays a friend with its visibility; address and name are replaced.
    Address stale{b_id, {*parse_socket_address("10.1.2.3:40000")}};
    FriendsList list{{b_id, Peer{stale, "옛 이름", Relation::friend_, Visibility::version}}};
    ASSERT_TRUE(save_friends(a.host->paths, list));
    EXPECT_EQ(ask("새 이름"), "recorded");
    auto now = a.friends().at(b_id);
    EXPECT_EQ(now.relation, Relation::friend_);
    EXPECT_EQ(now.visibility, Visibility::version);
    EXPECT_EQ(now.name, "새 이름");
    EXPECT_TRUE(same_candidates(now.address.candidates, b.address().candidates));

    // 64 entries: an unlisted node is refused, a listed one (outgoing here) becomes incoming.
    list.clear();
    for (int i = 1; i < 64; ++i) {
        std::array<std::uint8_t, 32> seed{};
        seed.fill(static_cast<std::uint8_t>(i));
        auto id = PeerKey::from_seed(seed).id;
        list.emplace(
            id, Peer{Address{id, stale.candidates}, "n", Relation::friend_, Visibility::hidden});
    }
    std::array<std::uint8_t, 32> seed{};
    seed.fill(200);
    auto filler = PeerKey::from_seed(seed).id;
    list.emplace(filler, Peer{Address{filler, stale.candidates}, "n", Relation::declined,
                              Visibility::hidden});
    ASSERT_TRUE(save_friends(a.host->paths, list));
    EXPECT_EQ(ask("b"), "denied");
    list.erase(filler);
    list.emplace(b_id, Peer{stale, "b", Relation::outgoing, Visibility::hidden});
    ASSERT_TRUE(save_friends(a.host->paths, list));
    EXPECT_EQ(ask("b"), "recorded");
    EXPECT_EQ(a.friends().at(b_id).relation, Relation::incoming);

    // An expired code, and no code since the start.
    ASSERT_TRUE(save_friends(a.host->paths, {}));
    auto code = a.code();
    lock_social_state(*a.host)->direct->code->expires =
        MonotonicClock::now() - std::chrono::seconds(1);
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), code.address,
                                     request::Friend{b.address(), "b", code.token})),
              "denied");
    disable_direct_connection(*a.host);
    a.start();
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), a.address(),
                                     request::Friend{b.address(), "b", code.token})),
              "denied");
    EXPECT_TRUE(a.friends().empty());
}

TEST(InboundRequests, StatusDeclineAndCheckOfAFriend) {
    VARUNO_NEEDS_SECRET_STORE();
    Side a, b;
    a.start();
    b.start();
    auto b_id = *NodeId::from_bytes(b.endpoint()->id());
    auto to = a.address();
    auto other = *parse_socket_address("10.0.0.1:40000");
    Address stored{b_id, {other, b.address().candidates[0]}};
    ASSERT_TRUE(save_friends(a.host->paths,
                             {{b_id, Peer{stored, "b", Relation::friend_, Visibility::hidden}}}));

    auto token = Token::random();
    {
        auto guard = lock_social_state(*a.host);
        auto& invite = guard->hosted[b_id];
        invite.game = Game{"1.20.1", "fabric", "0.15.0"};
        invite.token = token;
        invite.run_id = "run-1";
        invite.expires_at = MonotonicClock::now() + std::chrono::seconds(300);
    }
    {
        std::lock_guard lock(a.running_mutex);
        a.runs["run-1"] = "instance-1";
    }
    // Hidden: no presence, but the open invitation; the same candidates in another order count
    // as a new address.
    Address reordered{b_id, {b.address().candidates[0], other}};
    auto status = connect_friend(b.endpoint(), to, request::Status{reordered});
    ASSERT_TRUE(status) << status.error().message;
    auto& s = std::get<reply::Status>(*status);
    EXPECT_EQ(s.relation, Relation::friend_);
    EXPECT_FALSE(s.presence);
    ASSERT_TRUE(s.offer);
    EXPECT_EQ(s.offer->token, token);
    EXPECT_EQ(s.offer->game.loader, "fabric");
    EXPECT_TRUE(same_candidates(a.friends().at(b_id).address.candidates, reordered.candidates));

    // Shown "version": whether a game runs, and its version.
    instances::Instance instance;
    instance.id = "instance-1";
    instance.version = "1.20.1";
    instance.loader = "fabric";
    ASSERT_TRUE(instances::upsert_instance(a.host->paths, instance));
    auto list = a.friends();
    list.at(b_id).visibility = Visibility::version;
    ASSERT_TRUE(save_friends(a.host->paths, list));
    status = connect_friend(b.endpoint(), to, request::Status{reordered});
    EXPECT_EQ(std::get<reply::Status>(*status).presence, (Presence{true, "1.20.1"}));

    // On Linux the world behind a valid invitation is never open; an unknown token is refused.
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), to, request::Check{token})), "world_closed");
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), to, request::Game{token})), "world_closed");
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), to, request::Check{Token::random()})), "denied");

    // A decline with another token changes nothing; with the invitation's token it ends it.
    auto stop = lock_social_state(*a.host)->hosted.at(b_id).stop.subscribe();
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), to, request::Decline{Token::random()})),
              "recorded");
    EXPECT_TRUE(lock_social_state(*a.host)->hosted.contains(b_id));
    EXPECT_EQ(kind_of(connect_friend(b.endpoint(), to, request::Decline{token})), "recorded");
    EXPECT_FALSE(lock_social_state(*a.host)->hosted.contains(b_id));
    EXPECT_TRUE(stop.stopped());
}

TEST(InboundRequests, AnUnreadableRequestGetsNoReply) {
    VARUNO_NEEDS_SECRET_STORE();
    Side a, b;
    a.start();
    b.start();
    auto to = a.address();
    auto deadline = quic::Deadline::clock::now() + std::chrono::seconds(5);
    auto conn = b.endpoint()->connect(to.id.bytes, to.candidates, deadline);
    ASSERT_TRUE(conn);
    auto stream = (*conn)->open_stream(deadline);
    ASSERT_TRUE(stream);
    std::string payload = R"({"kind":"friend","address":)" + record::write(b.address()) +
                          R"(,"token":")" + Token::random().text() + R"("})";
    auto n = static_cast<std::uint32_t>(payload.size());
    std::string frame{'\0', '\0', static_cast<char>(n >> 8), static_cast<char>(n)};
    frame += payload;
    ASSERT_TRUE((*stream)->write_all(
        std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()), deadline));
    std::array<std::uint8_t, 4> head{};
    EXPECT_FALSE((*stream)->read_exact(head, deadline));  // the stream ends with nothing on it
    EXPECT_TRUE(a.friends().empty());
}

TEST(DirectConnection, ExchangesFailWithTheOneSentence) {
    VARUNO_NEEDS_SECRET_STORE();
    Side b;
    b.start();
    // An oversized announced reply, and a plain refusal.
    FakeFriend oversized([](quic::Stream& s) {
        std::array<std::uint8_t, 4> head{0, 0, 0x20, 0x01};
        (void)s.write_all(head, quic::Deadline::clock::now() + std::chrono::seconds(5));
        (void)s.wait_delivered(quic::Deadline::clock::now() + std::chrono::seconds(5));
    });
    auto r = connect_friend(b.endpoint(), oversized.address, request::Status{b.address()});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kUnreachable);

    // A request above the frame limit: nothing reaches the peer.
    std::atomic<bool> got_frame{false};
    FakeFriend listener([&](quic::Stream& s) {
        std::array<std::uint8_t, 4> head{};
        got_frame =
            bool(s.read_exact(head, quic::Deadline::clock::now() + std::chrono::seconds(5)));
    });
    std::string long_name;
    for (int i = 0; i < 3000; ++i) long_name += "가";
    r = connect_friend(b.endpoint(), listener.address,
                       request::Friend{b.address(), long_name, Token::random()});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kUnreachable);
    EXPECT_FALSE(got_frame);
}

TEST(DirectConnection, ASilentPeerFailsWithinTheLimit) {
    VARUNO_NEEDS_SECRET_STORE();
    Side b;
    b.start();
    // Nothing answers on this socket; and this friend takes the stream but never replies.
    boost::asio::io_context io;
    ip::udp::socket silent(io, ip::udp::endpoint(ip::address_v4::loopback(), 0));
    Address nobody{*NodeId::from_bytes(b.endpoint()->id()),
                   {SocketAddress(ip::address_v4::loopback(), silent.local_endpoint().port())}};
    FakeFriend mute([](quic::Stream& s) {
        std::array<std::uint8_t, 1> wait{};
        (void)s.read_some(wait, quic::Deadline::clock::now() + std::chrono::seconds(12));
    });
    auto started = std::chrono::steady_clock::now();
    auto to_silent = std::async(std::launch::async, [&] {
        return connect_friend(b.endpoint(), nobody, request::Status{b.address()});
    });
    auto to_mute = connect_friend(b.endpoint(), mute.address, request::Status{b.address()});
    auto silent_result = to_silent.get();
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(silent_result);
    ASSERT_FALSE(to_mute);
    EXPECT_EQ(silent_result.error().message, kUnreachable);
    EXPECT_EQ(to_mute.error().message, kUnreachable);
    EXPECT_LT(took, kExchangeLimit + std::chrono::seconds(1));
}
