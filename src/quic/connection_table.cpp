// The endpoint's connections: made, dialled, accepted, found by their ids, and dropped.
#include <cstring>
#include <tuple>

#include "quic/endpoint_state.hpp"

namespace varuno::quic {

namespace {

// What a peer may make us hold unread: one window per stream, two for the whole connection.
constexpr std::uint64_t kStreamWindow = 1 << 20;
constexpr std::uint64_t kConnectionWindow = 2 << 20;
constexpr std::uint64_t kRemoteStreams = 4;
constexpr ngtcp2_duration kIdleTimeout = 30 * NGTCP2_SECONDS;
// Dialling; the accepting side has its own, shorter limit in the configuration.
constexpr ngtcp2_duration kHandshakeTimeout = 10 * NGTCP2_SECONDS;
// Accepting: how long after we answered a handshake its peer's answer may come in before the
// handshake may give way, enough for a peer on a busy machine nearby.
constexpr ngtcp2_duration kTurnToAnswer = 50 * NGTCP2_MILLISECONDS;

void settings_and_params(ngtcp2_settings& settings, ngtcp2_transport_params& params) {
    ngtcp2_settings_default(&settings);
    settings.initial_ts = now_ts();
    settings.handshake_timeout = kHandshakeTimeout;
    settings.max_stream_window = kStreamWindow;
    settings.max_window = kConnectionWindow;
    ngtcp2_transport_params_default(&params);
    params.initial_max_stream_data_bidi_local = kStreamWindow;
    params.initial_max_stream_data_bidi_remote = kStreamWindow;
    params.initial_max_data = kConnectionWindow;
    params.initial_max_streams_bidi = kRemoteStreams;
    params.initial_max_streams_uni = 0;
    params.max_idle_timeout = kIdleTimeout;
}

ngtcp2_path path_of(ConnectionState& c) {
    ngtcp2_path path{};
    path.local.addr = reinterpret_cast<ngtcp2_sockaddr*>(&c.local);
    path.local.addrlen = c.local_length;
    path.remote.addr = reinterpret_cast<ngtcp2_sockaddr*>(&c.remote);
    path.remote.addrlen = c.remote_length;
    return path;
}

}  // namespace

std::shared_ptr<ConnectionState> EndpointState::new_state(int index, bool server) {
    auto c = std::make_shared<ConnectionState>();
    c->endpoint = this;
    c->server = server;
    c->socket = index;
    std::memcpy(&c->local, bound[index].data(), bound[index].size());
    c->local_length = static_cast<socklen_t>(bound[index].size());
    c->timer = std::make_unique<asio::steady_timer>(io);
    c->conn_ref.user_data = c.get();
    c->conn_ref.get_conn = [](ngtcp2_crypto_conn_ref* ref) {
        return static_cast<ConnectionState*>(ref->user_data)->conn;
    };
    return c;
}

std::shared_ptr<ConnectionState> EndpointState::new_server(
    int index, const UdpAddress& from, const ngtcp2_pkt_hd& hd,
    const std::optional<ngtcp2_cid>& first_dcid) {
    auto c = new_state(index, true);
    std::memcpy(&c->remote, from.data(), from.size());
    c->remote_length = static_cast<socklen_t>(from.size());
    ngtcp2_cid scid{};
    scid.datalen = kCidLength;
    random_fill(scid.data, scid.datalen);
    ngtcp2_settings settings;
    ngtcp2_transport_params params;
    settings_and_params(settings, params);
    settings.handshake_timeout = static_cast<ngtcp2_duration>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(config.handshake_limit).count());
    params.original_dcid = hd.dcid;
    if (first_dcid) {
        params.original_dcid = *first_dcid;
        params.retry_scid = hd.dcid;
        params.retry_scid_present = 1;
        settings.token = hd.token;  // the peer's address is proven
    }
    auto cb = callbacks(true);
    ngtcp2_path path = path_of(*c);
    if (ngtcp2_conn_server_new(&c->conn, &hd.scid, &scid, &path, hd.version, &cb, &settings,
                               &params, nullptr, c.get()) != 0)
        return nullptr;
    if (!new_session(*c)) return nullptr;
    connections.insert(c);
    c->source = source_of(from);
    c->proven = first_dcid.has_value();
    if (c->proven) c->admitted_by = admission_key(hd, from);
    ++unclaimed;
    ++unclaimed_by_source[c->source];
    register_cid(*c, cid_key(scid.data, scid.datalen));
    register_cid(*c, cid_key(hd.dcid.data, hd.dcid.datalen));
    return c;
}

std::shared_ptr<ConnectionState> EndpointState::new_client(const PublicKey& peer,
                                                           const UdpAddress& to) {
    int index = to.address().is_v4() ? 0 : 1;
    if (!sockets[index]) return nullptr;
    auto c = new_state(index, false);
    c->expected = peer;
    std::memcpy(&c->remote, to.data(), to.size());
    c->remote_length = static_cast<socklen_t>(to.size());
    ngtcp2_cid scid{}, dcid{};
    scid.datalen = kCidLength;
    random_fill(scid.data, scid.datalen);
    dcid.datalen = kCidLength;
    random_fill(dcid.data, dcid.datalen);
    ngtcp2_settings settings;
    ngtcp2_transport_params params;
    settings_and_params(settings, params);
    params.initial_max_streams_bidi = 0;  // the dialler opens the streams
    auto cb = callbacks(false);
    ngtcp2_path path = path_of(*c);
    if (ngtcp2_conn_client_new(&c->conn, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &cb, &settings,
                               &params, nullptr, c.get()) != 0)
        return nullptr;
    if (!new_session(*c)) return nullptr;
    connections.insert(c);
    register_cid(*c, cid_key(scid.data, scid.datalen));
    return c;
}

void EndpointState::register_cid(ConnectionState& c, std::string key) {
    c.cids.insert(key);
    for (auto& held : connections)
        if (held.get() == &c) by_cid[key] = held;
}

std::shared_ptr<ConnectionState> EndpointState::shared_of(ConnectionState& c) {
    for (auto& held : connections)
        if (held.get() == &c) return held;
    return nullptr;
}

void EndpointState::finish_connection(ConnectionState& c, std::string why) {
    if (c.closed) return;
    c.closed = true;
    if (c.error.empty()) c.error = std::move(why);
    c.timer->cancel();
    for (auto& key : c.cids) by_cid.erase(key);
    c.cids.clear();
    for (auto it = incoming.begin(); it != incoming.end();)
        it = it->get() == &c ? incoming.erase(it) : std::next(it);
    if (c.server && !c.handed_out) release_place(c);
    if (auto held = shared_of(c)) connections.erase(held);
    changed.notify_all();
}

void EndpointState::release_place(ConnectionState& c) {
    --unclaimed;
    auto held = unclaimed_by_source.find(c.source);
    if (held != unclaimed_by_source.end() && --held->second == 0) unclaimed_by_source.erase(held);
}

bool EndpointState::make_room(const std::string* source) {
    // What goes first: a place of the source holding the most, so that a peer dialling once is
    // the last to lose its own; within one source an unproven one (a spoofer's may stand in its
    // name); then the one longest without a decrypted packet. An Initial proves nothing (its keys
    // come from what it carries), so a source resending its first flight keeps no place young
    // against a newer handshake. One that showed a known peer's key stays. Times are those at
    // which datagrams came in, and one goes only once every datagram that came within its
    // peer's turn to answer has been read: an answer still waiting in the socket is an answer.
    auto rank = [&](const ConnectionState& c) {
        auto held = unclaimed_by_source.find(c.source);
        std::size_t places = held == unclaimed_by_source.end() ? 0 : held->second;
        return std::tuple(places, source && !c.proven, ~c.waiting_since);  // ~: older ranks higher
    };
    const auto read_up_to = this->read_up_to();
    std::shared_ptr<ConnectionState> victim;
    for (const auto& held : connections) {
        if (!held->server || held->handed_out || held->established || held->closed || held->known ||
            !held->waiting_since ||
            held->waiting_since + kTurnToAnswer >= read_up_to[held->socket] ||
            (source && held->source != *source))
            continue;
        if (!victim || rank(*held) > rank(*victim)) victim = held;
    }
    if (!victim) return false;
    const auto now = now_ts();
    std::erase_if(turned_away, [&](const auto& entry) { return entry.second <= now; });
    if (!victim->admitted_by.empty())
        turned_away[victim->admitted_by] = now + static_cast<ngtcp2_tstamp>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(kRetryTokenLife).count());
    finish_connection(*victim, "a peer that proved its address took its place");
    return true;
}

void EndpointState::close_connection(ConnectionState& c, std::uint64_t code,
                                     std::unique_lock<std::mutex>&) {
    if (c.closed) return;
    ngtcp2_connection_close_error ccerr;
    ngtcp2_connection_close_error_default(&ccerr);
    ngtcp2_connection_close_error_set_application_error(&ccerr, code, nullptr, 0);
    send_close(c, ccerr);
    finish_connection(c, "the connection was closed");
}

std::shared_ptr<Connection> Endpoint::accept() {
    auto& e = *state_;
    std::unique_lock lock(e.mutex);
    e.changed.wait(lock, [&] { return e.closed || !e.incoming.empty(); });
    if (e.closed) return nullptr;
    auto c = e.incoming.front();
    e.incoming.pop_front();
    c->handed_out = true;
    e.release_place(*c);
    return std::shared_ptr<Connection>(new Connection(state_, c));
}

Result<std::shared_ptr<Connection>> Endpoint::connect(const PublicKey& peer,
                                                      std::span<const UdpAddress> candidates,
                                                      Deadline deadline) {
    auto& e = *state_;
    std::unique_lock lock(e.mutex);
    if (e.closed) return fail("the endpoint is closed");
    std::vector<std::shared_ptr<ConnectionState>> tries;
    for (const auto& to : candidates) {
        auto c = e.new_client(peer, to);
        if (!c) continue;
        c->handed_out = true;
        tries.push_back(c);
        e.flush(*c, lock);
    }
    std::shared_ptr<ConnectionState> won;
    std::string why = "no candidate address";
    for (;;) {
        bool open = false;
        for (auto& c : tries) {
            if (c->established && !c->closed && !won) won = c;
            if (!c->closed)
                open = true;
            else
                why = c->error;
        }
        if (won || !open || e.closed) break;
        if (e.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            why = "timed out";
            break;
        }
    }
    for (auto& c : tries)
        if (c != won) e.close_connection(*c, 0, lock);
    if (!won) return fail("the connection failed: " + why);
    return std::shared_ptr<Connection>(new Connection(state_, won));
}

}  // namespace varuno::quic
