// The direct connection between launchers on loopback: starting it, friend requests and status
// questions between two launchers, the limits of the accepting side and of an exchange.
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
#include "social/connection_slots.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"
#include "support/secret_store_needed.hpp"

using namespace varuno;
using namespace varuno::social;
namespace ip = boost::asio::ip;

namespace {

const platform::SecretStore& secret_store() {
    static const platform::SecretStore store;
    return store;
}

std::uint16_t some_port() {
    static std::mt19937 pick(std::random_device{}());
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(20000, 60000)(pick));
}

// One launcher's friends side with its own data root.
struct Side {
    varuno::testing::TempDir dir;
    std::mutex running_mutex;
    std::map<std::string, std::string> runs;
    std::shared_ptr<SocialHost> host = std::make_shared<SocialHost>();

    Side() {
        auto p = storage::init_storage(dir.path() / "root");
        EXPECT_TRUE(p);
        host->paths = *p;
        host->secrets = &secret_store();
        host->running = RunningGames{&running_mutex, &runs};
    }
    ~Side() {
        disable_direct_connection(*host);
        auto slot = storage::get_setting(host->paths, kKeySlotKey);
        if (slot && !slot->empty()) (void)secret_store().remove(kKeyService, *slot);
        varuno::testing::release_and_wait(host);
    }
    // Starts on a free port.
    std::uint16_t start(std::string name = "민수") {
        for (int i = 0; i < 20; ++i) {
            auto port = some_port();
            auto on = enable_direct_connection(host, name, std::nullopt, port);
            if (on) return port;
            EXPECT_EQ(on.error().message, kNoUdpSocket);
        }
        ADD_FAILURE() << "no free port";
        return 0;
    }
    std::shared_ptr<quic::Endpoint> endpoint() {
        return lock_social_state(*host)->direct->endpoint;
    }
    Address address() {
        auto guard = lock_social_state(*host);
        return *own_address(*host, *guard->direct);
    }
    Code code() {
        auto guard = lock_social_state(*host);
        return *parse_friend_code(*issue_friend_code(*host, *guard));
    }
    FriendsList friends() { return *load_friends(host->paths); }
};

// Datagrams a millisecond in the flood test: a flood's shape at a rate a loaded machine keeps.
constexpr int kFloodPerMillisecond = 87;

std::string kind_of(const Result<Reply>& reply) {
    if (!reply) return reply.error().message;
    return std::string(
        std::visit([](const auto& r) { return std::decay_t<decltype(r)>::word; }, *reply));
}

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

// A launcher on a host of its own: a bare endpoint on one loopback address.
struct Elsewhere {
    std::shared_ptr<quic::Endpoint> endpoint;
    Address address;

    explicit Elsewhere(const std::string& host) {
        quic::EndpointConfig config;
        static std::mt19937 pick(std::random_device{}());
        for (auto& byte : config.secret_key) byte = static_cast<std::uint8_t>(pick());
        config.alpn = kAlpn;
        config.ipv4_address = ip::make_address_v4(host);
        endpoint = *quic::Endpoint::bind(config);
        address.id = *NodeId::from_bytes(endpoint->id());
        address.candidates = {SocketAddress(config.ipv4_address, endpoint->local_addresses()[0].port())};
    }
    ~Elsewhere() { endpoint->close(); }
    Elsewhere(const Elsewhere&) = delete;
};

Result<std::shared_ptr<quic::Connection>> dial(quic::Endpoint& from, const Address& to) {
    return from.connect(to.id.bytes, to.candidates,
                        quic::Deadline::clock::now() + std::chrono::seconds(5));
}

// Asks until the answer is `wanted` or two seconds have passed; the last answer.
std::string ask_until(const std::function<std::string()>& ask, std::string_view wanted) {
    std::string answer;
    for (int i = 0; i < 100 && answer != wanted; ++i) {
        answer = ask();
        if (answer != wanted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return answer;
}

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
}

// Makes `b` an accepted friend of `a`.
void befriend(Side& a, Side& b) {
    auto id = *NodeId::from_bytes(b.endpoint()->id());
    ASSERT_TRUE(save_friends(
        a.host->paths, {{id, Peer{b.address(), "b", Relation::friend_, Visibility::hidden}}}));
}

// A launcher with a friend and a stranger, all three on.
struct FriendAndStranger {
    Side a, pal, stranger;
    Address to;
    FriendAndStranger() {
        a.start();
        pal.start();
        stranger.start();
        befriend(a, pal);
        to = a.address();
    }
};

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
