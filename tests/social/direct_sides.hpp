#pragma once
// Launchers' friends sides on loopback for the direct connection's tests: each with its own data
// root and the test session's keyring, and bare endpoints on loopback addresses of their own.

#include <gtest/gtest.h>

#include <boost/asio/ip/address_v4.hpp>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "social/direct.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

using namespace varuno::social;

inline const platform::SecretStore& secret_store() {
    static const platform::SecretStore store;
    return store;
}

inline std::uint16_t some_port() {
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

inline std::string kind_of(const Result<Reply>& reply) {
    if (!reply) return reply.error().message;
    return std::string(
        std::visit([](const auto& r) { return std::decay_t<decltype(r)>::word; }, *reply));
}

// A launcher on a host of its own: a bare endpoint on one loopback address.
struct Elsewhere {
    std::shared_ptr<quic::Endpoint> endpoint;
    Address address;

    explicit Elsewhere(const std::string& host) {
        quic::EndpointConfig config;
        static std::mt19937 pick(std::random_device{}());
        for (auto& byte : config.secret_key) byte = static_cast<std::uint8_t>(pick());
        config.alpn = kAlpn;
        config.ipv4_address = boost::asio::ip::make_address_v4(host);
        endpoint = *quic::Endpoint::bind(config);
        address.id = *NodeId::from_bytes(endpoint->id());
        address.candidates = {SocketAddress(config.ipv4_address, endpoint->local_addresses()[0].port())};
    }
    ~Elsewhere() { endpoint->close(); }
    Elsewhere(const Elsewhere&) = delete;
};

inline Result<std::shared_ptr<quic::Connection>> dial(quic::Endpoint& from, const Address& to) {
    return from.connect(to.id.bytes, to.candidates,
                        quic::Deadline::clock::now() + std::chrono::seconds(5));
}

// Asks until the answer is `wanted` or two seconds have passed; the last answer.
inline std::string ask_until(const std::function<std::string()>& ask, std::string_view wanted) {
    std::string answer;
    for (int i = 0; i < 100 && answer != wanted; ++i) {
        answer = ask();
        if (answer != wanted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return answer;
}

// Makes `b` an accepted friend of `a`.
inline void befriend(Side& a, Side& b) {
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

}  // namespace varuno::testing
