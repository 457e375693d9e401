#pragma once
// Address validation on the accepting side. While new Initials come faster than a peer dials,
// each is answered with a stateless Retry: its token binds the client's address and the
// connection id it first dialled, and expires. Only an Initial that brings such a token back
// costs a connection's state.

#include <ngtcp2/ngtcp2.h>

#include <array>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace varuno::quic {

class RetryTokens {
  public:
    // `life`: how long a token is taken back after it was made. Libsodium must have started.
    explicit RetryTokens(std::chrono::nanoseconds life);
    ~RetryTokens();
    RetryTokens(const RetryTokens&) = delete;
    RetryTokens& operator=(const RetryTokens&) = delete;

    // The Retry packet that answers the Initial `hd` from `from`; empty when none can be made.
    std::vector<std::uint8_t> retry_for(const ngtcp2_pkt_hd& hd,
                                        const boost::asio::ip::udp::endpoint& from,
                                        ngtcp2_tstamp now) const;
    // Whether the Initial brings a token of the Retry kind at all.
    static bool carries_token(const ngtcp2_pkt_hd& hd);
    // The connection id the client dialled first, when `hd` brings back a token made here for
    // `from` that has not expired.
    std::optional<ngtcp2_cid> verify(const ngtcp2_pkt_hd& hd,
                                     const boost::asio::ip::udp::endpoint& from,
                                     ngtcp2_tstamp now) const;

  private:
    std::array<std::uint8_t, 32> secret_{};
    ngtcp2_duration life_;
};

// Decides what a new Initial without a token gets. Within one second the first `per_second`
// start connections; past that each is answered with a Retry, but a source that keeps sending
// new Initials without following them gets no more Retries that second, so that a flood from
// one address costs little more than its reading.
class FloodWindow {
  public:
    enum class Answer { take, retry, ignore };
    explicit FloodWindow(std::size_t per_second) : per_second_(per_second) {}
    // `may_take`: false when the Initial is to prove its address whatever the second's count.
    Answer answer(const boost::asio::ip::udp::endpoint& from, ngtcp2_tstamp now,
                  bool may_take = true);

  private:
    std::size_t per_second_;
    ngtcp2_tstamp window_start_ = 0;
    std::size_t seen_ = 0;
    std::unordered_map<std::string, std::uint32_t> retries_;
};

}  // namespace varuno::quic
