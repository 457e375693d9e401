#pragma once
// What the endpoint's parts share: the state of the endpoint, its connections and their streams.
//
// Everything here is guarded by `EndpointState::mutex`; the endpoint's thread runs the sockets
// and timers, the callers' threads wait on `changed`.

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <sodium.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "quic/endpoint.hpp"
#include "quic/retry.hpp"

namespace varuno::quic {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kCidLength = 18;
// How long a Retry token is taken back.
inline constexpr auto kRetryTokenLife = std::chrono::seconds(5);

inline ngtcp2_tstamp now_ts() {
    return static_cast<ngtcp2_tstamp>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count());
}

inline void random_fill(std::uint8_t* dest, std::size_t length) {
    randombytes_buf(dest, length);
}

inline std::string cid_key(const std::uint8_t* data, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(data), length);
}

// A proven Initial by the address it came from and the connection id it came back to.
inline std::string admission_key(const ngtcp2_pkt_hd& hd, const UdpAddress& from) {
    return cid_key(hd.dcid.data, hd.dcid.datalen) +
           std::string(reinterpret_cast<const char*>(from.data()), from.size());
}

struct StreamState {
    std::int64_t id = -1;
    // Sending: chunks kept until acknowledged, since ngtcp2 points into them for resends.
    std::deque<std::string> chunks;
    std::uint64_t chunks_start = 0;  // stream offset of chunks.front()
    std::uint64_t written = 0;       // bytes handed to us
    std::uint64_t sent = 0;          // bytes handed to ngtcp2
    std::uint64_t acked = 0;
    bool fin_wanted = false;
    bool fin_sent = false;
    bool stopped_by_peer = false;  // STOP_SENDING
    // Receiving.
    std::string received;
    std::size_t read_at = 0;
    bool fin_received = false;
    bool reset_by_peer = false;
    bool closed = false;  // both halves done in ngtcp2
};

struct ConnectionState {
    EndpointState* endpoint = nullptr;
    ngtcp2_conn* conn = nullptr;
    gnutls_session_t session = nullptr;
    ngtcp2_crypto_conn_ref conn_ref{};
    bool server = false;
    int socket = 0;  // 0: IPv4, 1: IPv6
    sockaddr_storage local{};
    socklen_t local_length = 0;
    sockaddr_storage remote{};
    socklen_t remote_length = 0;
    std::optional<PublicKey> expected;  // dialling: the key the peer must prove
    std::optional<PublicKey> remote_key;
    bool established = false;  // server: handshake completed; client: confirmed
    bool closed = false;
    bool handed_out = false;  // a Connection owns it
    // Accepting: whose place it takes among those not yet handed out, and whether a Retry
    // token proved that address before the place was given.
    std::string source;
    bool proven = false;
    // Proven: the peer's address and the connection id its Initial came back to (`admission_key`).
    std::string admitted_by;
    // In its handshake: since when the answer is the peer's to give: when our first packet went
    // out, or when the last packet came in that the Initial keys do not open (anyone can make
    // those); 0 before we answered. And whether it showed the key of a peer the caller knows.
    ngtcp2_tstamp waiting_since = 0;
    bool known = false;
    std::string error;
    std::set<std::string> cids;
    std::map<std::int64_t, std::shared_ptr<StreamState>> streams;
    std::deque<std::shared_ptr<StreamState>> accepted;
    std::unique_ptr<asio::steady_timer> timer;

    ~ConnectionState() {
        if (conn) ngtcp2_conn_del(conn);
        if (session) gnutls_deinit(session);
    }
};

struct EndpointState : std::enable_shared_from_this<EndpointState> {
    EndpointConfig config;
    PublicKey id{};
    gnutls_certificate_credentials_t credentials = nullptr;
    std::vector<gnutls_certificate_credentials_t> anonymous_credentials;
    gnutls_datum_t alpn{};

    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::array<std::optional<asio::ip::udp::socket>, 2> sockets;
    std::array<UdpAddress, 2> bound;
    std::array<std::vector<std::uint8_t>, 2> buffers;
    std::array<UdpAddress, 2> senders;
    // When the datagram being read came in to its socket.
    ngtcp2_tstamp arrival = 0;
    std::thread thread;

    std::mutex join_mutex;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    std::map<std::string, std::weak_ptr<ConnectionState>> by_cid;
    std::set<std::shared_ptr<ConnectionState>> connections;
    // Handshakes done, waiting for accept.
    std::deque<std::shared_ptr<ConnectionState>> incoming;
    // Connections peers started that are not handed out: in their handshake or in `incoming`;
    // all of them and by source (`source_of`).
    std::size_t unclaimed = 0;
    std::map<std::string, std::size_t> unclaimed_by_source;
    RetryTokens retry_tokens{kRetryTokenLife};
    // Proven handshakes that gave their place away, until their token has expired: the first
    // flight they resend is not let in again, or every resend would take another place.
    std::map<std::string, ngtcp2_tstamp> turned_away;
    std::optional<FloodWindow> flood;
    // Proven Initials that found no place that might go yet, in the order they came, with
    // their socket and sender.
    struct WaitingInitial {
        int index = 0;
        UdpAddress from;
        ngtcp2_tstamp arrival = 0;
        std::vector<std::uint8_t> datagram;
    };
    std::deque<WaitingInitial> waiting;
    asio::steady_timer waiting_timer{io};

    // Its life (endpoint.cpp).
    ~EndpointState();
    void shutdown();

    // Packets (packet_io.cpp).
    void receive(int index);
    // The next datagram waiting in the socket: into its buffer, `senders` and `arrival`; its
    // length, none when none waits.
    std::optional<std::size_t> read_datagram(int index);
    // One datagram of the socket without waiting (`flags` for recvmsg), its sender into `from`
    // when given: its length and when it came in; none when none waits.
    std::optional<std::pair<std::size_t, ngtcp2_tstamp>> receive_message(
        int index, std::span<std::uint8_t> into, UdpAddress* from, int flags);
    // For each socket, when the first datagram not yet read came in (now when none waits).
    std::array<ngtcp2_tstamp, 2> read_up_to();
    void send_packet(ConnectionState& c, const std::uint8_t* data, std::size_t length);
    void handle_packet(int index, const UdpAddress& from, const std::uint8_t* data,
                       std::size_t length, std::vector<std::shared_ptr<ConnectionState>>& touched);
    // Feeds one packet to the connection; false when that ended it.
    bool deliver(ConnectionState& c, const std::uint8_t* data, std::size_t length,
                 const UdpAddress& from);
    void send_retry(int index, const UdpAddress& to, const ngtcp2_pkt_hd& hd, ngtcp2_tstamp ts);
    // A new connection for the Initial `hd` of `datagram` when it may have a place; none when
    // it is ignored, answered with a Retry or left `waiting`.
    std::shared_ptr<ConnectionState> admit(int index, const UdpAddress& from,
                                           const ngtcp2_pkt_hd& hd,
                                           std::span<const std::uint8_t> datagram);
    // Lets in the `waiting` Initials that a place can now be made for, the oldest first, and
    // looks again soon for those left; drops those whose diallers have sent them again since.
    void admit_waiting(std::vector<std::shared_ptr<ConnectionState>>& touched);
    // Writes what the connection has to send: stream data in turn, then control frames.
    void flush(ConnectionState& c, std::unique_lock<std::mutex>& lock);
    void schedule(ConnectionState& c);
    void send_close(ConnectionState& c, const ngtcp2_connection_close_error& ccerr);

    // The table of connections (connection_table.cpp).
    std::shared_ptr<ConnectionState> new_state(int index, bool server);
    // `first_dcid`: the connection id the peer dialled before our Retry, when it came back with
    // a token.
    std::shared_ptr<ConnectionState> new_server(int index, const UdpAddress& from,
                                                const ngtcp2_pkt_hd& hd,
                                                const std::optional<ngtcp2_cid>& first_dcid);
    std::shared_ptr<ConnectionState> new_client(const PublicKey& peer, const UdpAddress& to);
    void register_cid(ConnectionState& c, std::string key);
    // Gives back the place of a connection peers started, once it is handed out or ends before.
    void release_place(ConnectionState& c);
    // Ends a handshake holding a place of `source` (of the source holding the most when null):
    // one of its unproven first, then the one longest without a decrypted packet, never one that
    // showed a known peer's key nor one whose peer's answer may still be unread in a socket;
    // false when none is.
    bool make_room(const std::string* source);
    std::shared_ptr<ConnectionState> shared_of(ConnectionState& c);
    // Marks it gone, wakes its waiters and lets the endpoint forget it.
    void finish_connection(ConnectionState& c, std::string why);
    void close_connection(ConnectionState& c, std::uint64_t code, std::unique_lock<std::mutex>&);

    // TLS (tls_session.cpp).
    // Our key as raw-public-key credentials, and the protocol offered.
    Status load_key();
    bool new_session(ConnectionState& c);
    bool alpn_agreed(ConnectionState& c);

    // What ngtcp2 reports to a connection (connection_events.cpp).
    static ngtcp2_callbacks callbacks(bool server);
};

}  // namespace varuno::quic
