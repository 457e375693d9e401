#include "social/direct.hpp"

#include <thread>

#include "social/connection_slots.hpp"
#include "storage/store.hpp"

namespace varuno::social {

namespace {

// Serves one inbound connection; the host is held only while its handler runs.
void serve_friend_connection(std::shared_ptr<quic::Connection> connection,
                             ConnectionSlots::Slot slot, std::weak_ptr<SocialHost> weak,
                             quic::Deadline limit) {
    auto host = weak.lock();
    if (!host) return;
    (void)handle_friend_stream(*host, *connection, limit);  // its error is nobody's to see
    host.reset();
    connection.reset();  // closed before its slot goes back
    (void)slot;
}

// Whether the list names the peer as an accepted friend; a list that does not read names none.
bool is_friend(const std::weak_ptr<SocialHost>& weak, const quic::PublicKey& key) {
    auto host = weak.lock();
    auto id = NodeId::from_bytes(key);
    if (!host || !id) return false;
    auto list = load_friends(host->paths);
    if (!list) return false;
    auto entry = list->find(*id);
    return entry != list->end() && entry->second.relation == Relation::friend_;
}

void accept_friend_connections(std::weak_ptr<SocialHost> weak,
                               std::shared_ptr<quic::Endpoint> endpoint) {
    ConnectionSlots slots(kMaxInboundConnections, kStrangerConnections);
    // The endpoint hands over a connection once its handshake has shown the peer's key.
    while (auto connection = endpoint->accept()) {
        bool known = is_friend(weak, connection->remote_id());
        auto slot = slots.take(known, quic::source_of(connection->remote_address()),
                               [weak = std::weak_ptr(connection)] {
                                   auto held = weak.lock();
                                   return !held || held->closed();
                               });
        if (!slot) continue;  // dropping it closes the connection
        // A stranger gets one exchange within one limit, then gives its slot back.
        auto limit = known ? quic::Deadline::max() : MonotonicClock::now() + kExchangeLimit;
        // A thread each, not the shared pools: a handler waits on the network for up to its
        // time limits, and at most 32 of them run.
        std::thread(serve_friend_connection, std::move(connection), std::move(*slot), weak, limit)
            .detach();
    }
}

}  // namespace

Status enable_direct_connection(const std::shared_ptr<SocialHost>& host, std::string_view name,
                                const std::optional<SocketAddress>& advertised,
                                std::optional<std::uint16_t> port) {
    VARUNO_TRY(checked, check_display_name(name));
    std::uint16_t chosen = port.value_or(kDefaultPort);
    if (chosen < kLowestPort) return fail(std::string(kPortTooLow));
    auto guard = lock_social_state(*host);
    if (guard->direct) return fail(std::string(kAlreadyOn));
    VARUNO_TRY(key, friend_key(host->paths, *host->secrets));
    if (advertised) VARUNO_CHECK(check_direct_address(Address{key.id, {*advertised}}));
    quic::EndpointConfig config;
    config.secret_key = key.seed;
    config.alpn = kAlpn;
    config.port = chosen;
    config.handshake_limit = kHandshakeLimit;
    config.known_peer = [weak = std::weak_ptr(host)](const quic::PublicKey& key) {
        return is_friend(weak, key);
    };
    auto endpoint = quic::Endpoint::bind(config);
    if (!endpoint) return fail(std::string(kNoUdpSocket));
    VARUNO_CHECK(
        storage::put_setting(host->paths, kNameKey, checked));  // on failure the endpoint closes
    guard->direct = DirectConnection{advertised, *endpoint, std::nullopt};
    std::thread(accept_friend_connections, std::weak_ptr(host), *endpoint).detach();
    return {};
}

void disable_direct_connection(SocialHost& host) {
    std::shared_ptr<quic::Endpoint> endpoint;
    {
        auto guard = lock_social_state(host);
        if (!guard->direct) return;
        endpoint = guard->direct->endpoint;
        guard->direct.reset();
        for (auto& [id, invite] : guard->hosted)
            if (invite.stop.has_listeners()) invite.stop.send(true);
        for (auto& [id, world] : guard->joined)
            if (world.stop.has_listeners()) world.stop.send(true);
        guard->live.clear();
        guard->hosted.clear();
        guard->joined.clear();
    }
    endpoint->close();
}

Result<Exchange> open_friend_exchange(const std::shared_ptr<quic::Endpoint>& endpoint,
                                      const Address& address, const Request& request) {
    auto deadline = MonotonicClock::now() + kExchangeLimit;
    auto attempt = [&]() -> Result<Exchange> {
        VARUNO_TRY(connection, endpoint->connect(address.id.bytes, address.candidates, deadline));
        VARUNO_TRY(stream, connection->open_stream(deadline));
        StreamFrames frames(*stream, deadline);
        VARUNO_CHECK(write_friend_message(frames, request));
        VARUNO_TRY(reply, read_friend_reply(frames));
        return Exchange{std::move(connection), std::move(stream), std::move(reply)};
    };
    auto done = attempt();
    if (!done) return fail(std::string(kUnreachable));  // the cause stays here
    return done;
}

Result<Reply> connect_friend(const std::shared_ptr<quic::Endpoint>& endpoint,
                             const Address& address, const Request& request) {
    VARUNO_TRY(exchange, open_friend_exchange(endpoint, address, request));
    (void)exchange.stream->finish();
    return std::move(exchange.reply);
}

}  // namespace varuno::social
