#pragma once
// A peer-to-peer QUIC endpoint of our own on ngtcp2 with GnuTLS: one UDP socket on 0.0.0.0 and
// one on :: (IPv6 only) share a port, every connection speaks TLS 1.3 with one application
// protocol, and both sides present their Ed25519 key as a raw public key (RFC 7250). The dialling
// side names the key it expects; the accepting side learns the dialler's key from the handshake.
// No relays, no address lookup: a peer is reached only at the socket addresses the caller gives.
//
// Calls block their thread until done or until their deadline; the packets, timers and
// handshakes run on the endpoint's own thread. Releasing the last handle of a connection closes
// it; a stream keeps its connection alive.

#include <array>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varuno::quic {

using Deadline = std::chrono::steady_clock::time_point;
using PublicKey = std::array<std::uint8_t, 32>;
using UdpAddress = boost::asio::ip::udp::endpoint;

struct EndpointConfig {
    std::array<std::uint8_t, 32> secret_key{};  // the Ed25519 seed
    std::string alpn;                           // the one application protocol spoken
    std::uint16_t port = 0;                     // 0: one the system picks (for both sockets)
    // The IPv4 socket's address: all interfaces unless one is named.
    boost::asio::ip::address_v4 ipv4_address = boost::asio::ip::address_v4::any();
    // Only for checking that a peer refuses a dialler without a key: no key is presented.
    bool present_key = true;
    // Accepting: a peer whose handshake is not done this long after its first Initial is
    // dropped.
    std::chrono::milliseconds handshake_limit{3000};
    // Accepting: new connections taken within one second without proof of the peer's address;
    // past that, new Initials are answered with a Retry. 0: always. With the default limit
    // above, those alone never fill the places for connections not yet taken.
    std::size_t initials_per_second = 16;
    // Accepting: whether a key a handshake shows is a peer's the caller knows; such a handshake
    // keeps its place while it goes on. Asked on the endpoint's thread, once a handshake.
    std::function<bool(const PublicKey&)> known_peer;
};

// Accepting: places for connections peers started that nobody has taken yet, in their
// handshake or done with it, and what one source (`source_of`) may hold of them: a launcher
// dials a few at once. With every place held, a peer that proved its address takes a place of
// the source holding the most, the handshake longest without a decrypted packet (never one that
// showed a known peer's key, nor one whose peer's answer may not have been read yet: that one
// waits its turn a while); one at its share, one of its own.
inline constexpr std::size_t kHandshakePlaces = 64;
inline constexpr std::size_t kPlacesPerSource = 8;

// What one party is taken to hold of the address space: an IPv4 address, or the /64 of an IPv6
// one (a host is handed a whole /64). The port plays no part: a dialler takes a new one at will.
std::string source_of(const UdpAddress& address);

struct EndpointState;
struct ConnectionState;
struct StreamState;
class Connection;

class Stream {
  public:
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Blocks while the peer's flow control or our send buffer is full.
    Status write_all(std::span<const std::uint8_t> bytes, Deadline deadline);
    // Fails when the stream ends first (FIN), is reset, or the connection closes.
    Status read_exact(std::span<std::uint8_t> into, Deadline deadline);
    // Some bytes, or 0 at the end of the stream.
    Result<std::size_t> read_some(std::span<std::uint8_t> into, Deadline deadline);
    // Ends the sending half (FIN after the buffered bytes).
    Status finish();
    // Until the peer has acknowledged every byte sent (the end sent out too when finished), or
    // has stopped or reset the stream.
    Status wait_delivered(Deadline deadline);
    // Abandons both halves (RESET_STREAM and STOP_SENDING) with an application code.
    void reset(std::uint64_t code);

  private:
    friend class Connection;
    Stream(std::shared_ptr<Connection> connection, std::shared_ptr<StreamState> state);
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<StreamState> state_;
};

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The key the handshake authenticated.
    PublicKey remote_id() const;
    UdpAddress remote_address() const;
    // Whether it has ended: closed by either side, timed out or refused.
    bool closed() const;
    Result<std::shared_ptr<Stream>> open_stream(Deadline deadline);
    Result<std::shared_ptr<Stream>> accept_stream(Deadline deadline);
    // Closes now with an application code (0: no error); the last handle's release does the same.
    void close(std::uint64_t code = 0);

  private:
    friend class Endpoint;
    friend class Stream;
    Connection(std::shared_ptr<EndpointState> endpoint, std::shared_ptr<ConnectionState> state);
    std::shared_ptr<EndpointState> endpoint_;
    std::shared_ptr<ConnectionState> state_;
};

class Endpoint {
  public:
    // Fails when either socket cannot be bound.
    static Result<std::shared_ptr<Endpoint>> bind(const EndpointConfig& config);
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    PublicKey id() const;
    // The two sockets' bound addresses (IPv4 first).
    std::vector<UdpAddress> local_addresses() const;
    // Dials every candidate at once; the first whose peer proves `peer` and confirms the
    // handshake wins. Fails when none does by the deadline.
    Result<std::shared_ptr<Connection>> connect(const PublicKey& peer,
                                                std::span<const UdpAddress> candidates,
                                                Deadline deadline);
    // The next connection a peer started, its handshake (the peer's key included) completed;
    // none once the endpoint is closed. Dropping it refuses the peer.
    std::shared_ptr<Connection> accept();
    // Ends every connection, wakes `accept` and releases the sockets.
    void close();
    bool closed() const;

  private:
    explicit Endpoint(std::shared_ptr<EndpointState> state);
    std::shared_ptr<EndpointState> state_;
};

}  // namespace varuno::quic
