#include "quic/retry.hpp"

#include <ngtcp2/ngtcp2_crypto.h>
#include <sodium.h>

namespace varuno::quic {

namespace {

// Long enough for the header, three connection ids, the token and the integrity tag.
constexpr std::size_t kRetryPacketRoom = 256;
constexpr std::size_t kRetryCidLength = 18;
// Retries one source address gets within a second: a launcher dials at most a few connections
// at once from its one socket.
constexpr std::uint32_t kRetriesPerSource = 64;
constexpr std::size_t kCountedSources = 4096;

const ngtcp2_sockaddr* raw(const boost::asio::ip::udp::endpoint& at) {
    return reinterpret_cast<const ngtcp2_sockaddr*>(at.data());
}

}  // namespace

RetryTokens::RetryTokens(std::chrono::nanoseconds life)
    : life_(static_cast<ngtcp2_duration>(life.count())) {
    randombytes_buf(secret_.data(), secret_.size());
}

RetryTokens::~RetryTokens() {
    sodium_memzero(secret_.data(), secret_.size());
}

std::vector<std::uint8_t> RetryTokens::retry_for(const ngtcp2_pkt_hd& hd,
                                                 const boost::asio::ip::udp::endpoint& from,
                                                 ngtcp2_tstamp now) const {
    ngtcp2_cid scid{};
    scid.datalen = kRetryCidLength;
    randombytes_buf(scid.data, scid.datalen);
    std::array<std::uint8_t, NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN> token{};
    auto token_length = ngtcp2_crypto_generate_retry_token(
        token.data(), secret_.data(), secret_.size(), hd.version, raw(from),
        static_cast<ngtcp2_socklen>(from.size()), &scid, &hd.dcid, now);
    if (token_length < 0) return {};
    std::vector<std::uint8_t> packet(kRetryPacketRoom);
    auto n =
        ngtcp2_crypto_write_retry(packet.data(), packet.size(), hd.version, &hd.scid, &scid,
                                  &hd.dcid, token.data(), static_cast<std::size_t>(token_length));
    if (n <= 0) return {};
    packet.resize(static_cast<std::size_t>(n));
    return packet;
}

bool RetryTokens::carries_token(const ngtcp2_pkt_hd& hd) {
    return hd.token.len > 0 && hd.token.base[0] == NGTCP2_CRYPTO_TOKEN_MAGIC_RETRY;
}

std::optional<ngtcp2_cid> RetryTokens::verify(const ngtcp2_pkt_hd& hd,
                                              const boost::asio::ip::udp::endpoint& from,
                                              ngtcp2_tstamp now) const {
    if (!carries_token(hd)) return std::nullopt;
    ngtcp2_cid odcid{};
    if (ngtcp2_crypto_verify_retry_token(
            &odcid, hd.token.base, hd.token.len, secret_.data(), secret_.size(), hd.version,
            raw(from), static_cast<ngtcp2_socklen>(from.size()), &hd.dcid, life_, now) != 0)
        return std::nullopt;
    return odcid;
}

FloodWindow::Answer FloodWindow::answer(const boost::asio::ip::udp::endpoint& from,
                                        ngtcp2_tstamp now, bool may_take) {
    if (now - window_start_ >= NGTCP2_SECONDS) {
        window_start_ = now;
        seen_ = 0;
        retries_.clear();
    }
    if (may_take && ++seen_ <= per_second_) return Answer::take;
    std::string source(reinterpret_cast<const char*>(from.data()), from.size());
    auto it = retries_.find(source);
    if (it == retries_.end()) {
        // Past this many sources in one second (spoofed ones), each is only counted above.
        if (retries_.size() < kCountedSources) retries_.emplace(std::move(source), 1);
        return Answer::retry;
    }
    return ++it->second <= kRetriesPerSource ? Answer::retry : Answer::ignore;
}

}  // namespace varuno::quic
