// Retry tokens: one comes back only from the address it was made for, to the connection id its
// Retry named, unaltered and in time; anything else costs the endpoint nothing.
#include "quic/retry.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>

using namespace varuno::quic;
namespace ip = boost::asio::ip;
using UdpAddress = ip::udp::endpoint;

namespace {

ngtcp2_cid cid(std::uint8_t fill, std::size_t length) {
    ngtcp2_cid out{};
    out.datalen = length;
    std::memset(out.data, fill, length);
    return out;
}

bool same(const ngtcp2_cid& a, const ngtcp2_cid& b) {
    return a.datalen == b.datalen && std::memcmp(a.data, b.data, a.datalen) == 0;
}

// The parts of a version 1 Retry packet the dialler reads.
struct ReadRetry {
    ngtcp2_cid dcid{}, scid{};
    std::vector<std::uint8_t> token;
};

ReadRetry read_retry(const std::vector<std::uint8_t>& p) {
    ReadRetry out;
    EXPECT_EQ(p[0] & 0xf0, 0xf0);  // long header, fixed bit, type Retry
    std::size_t at = 5;
    out.dcid.datalen = p[at++];
    std::memcpy(out.dcid.data, &p[at], out.dcid.datalen);
    at += out.dcid.datalen;
    out.scid.datalen = p[at++];
    std::memcpy(out.scid.data, &p[at], out.scid.datalen);
    at += out.scid.datalen;
    out.token.assign(p.begin() + static_cast<long>(at), p.end() - 16);  // before the tag
    return out;
}

}  // namespace

TEST(RetryTokens, TakenBackOnlyFromTheirAddressUnalteredAndInTime) {
    ASSERT_GE(sodium_init(), 0);
    RetryTokens tokens(std::chrono::seconds(5));
    ngtcp2_pkt_hd initial{};
    initial.version = NGTCP2_PROTO_VER_V1;
    initial.type = NGTCP2_PKT_INITIAL;
    initial.dcid = cid(0xd1, 18);
    initial.scid = cid(0x5c, 8);
    UdpAddress from(ip::address_v4::loopback(), 40000);
    ngtcp2_tstamp made = 1000 * NGTCP2_SECONDS;
    auto packet = tokens.retry_for(initial, from, made);
    ASSERT_FALSE(packet.empty());
    auto retry = read_retry(packet);
    EXPECT_TRUE(same(retry.dcid, initial.scid));
    ASSERT_FALSE(retry.token.empty());

    struct Case {
        const char* what;
        UdpAddress from;
        ngtcp2_duration later;
        bool other_dcid;
        bool altered;
        bool accepted;
    };
    const Case cases[] = {
        {"as the dialler sends it", from, NGTCP2_SECONDS, false, false, true},
        {"from another port", UdpAddress(ip::address_v4::loopback(), 40001), 0, false, false,
         false},
        {"from another host", UdpAddress(ip::make_address_v4("127.0.0.2"), 40000), 0, false, false,
         false},
        {"from IPv6", UdpAddress(ip::address_v6::loopback(), 40000), 0, false, false, false},
        {"after it expired", from, 6 * NGTCP2_SECONDS, false, false, false},
        {"to another connection id", from, 0, true, false, false},
        {"altered", from, 0, false, true, false},
    };
    for (const auto& c : cases) {
        auto token = retry.token;
        if (c.altered) token[token.size() / 2] ^= 1;
        ngtcp2_pkt_hd back = initial;
        back.dcid = c.other_dcid ? cid(0x77, 18) : retry.scid;
        back.token.base = token.data();
        back.token.len = token.size();
        EXPECT_TRUE(RetryTokens::carries_token(back)) << c.what;
        auto first = tokens.verify(back, c.from, made + c.later);
        EXPECT_EQ(first.has_value(), c.accepted) << c.what;
        if (first) {
            EXPECT_TRUE(same(*first, initial.dcid)) << c.what;
        }
    }
    // Another endpoint's secret reads none of ours.
    RetryTokens other(std::chrono::seconds(5));
    ngtcp2_pkt_hd back = initial;
    back.dcid = retry.scid;
    back.token.base = retry.token.data();
    back.token.len = retry.token.size();
    EXPECT_FALSE(other.verify(back, from, made));
}

TEST(FloodWindow, TakesAFewASecondThenRetriesAndIgnoresASourceThatKeepsOn) {
    using Answer = FloodWindow::Answer;
    FloodWindow window(2);
    UdpAddress flooder(ip::address_v4::loopback(), 40000), pal(ip::address_v4::loopback(), 40001);
    ngtcp2_tstamp t = 50 * NGTCP2_SECONDS;
    std::vector<Answer> seen;
    for (int i = 0; i < 2 + 64; ++i) seen.push_back(window.answer(flooder, t + i));
    EXPECT_EQ(seen.front(), Answer::take);
    EXPECT_EQ(seen[1], Answer::take);
    EXPECT_EQ(seen[2], Answer::retry);
    EXPECT_EQ(seen.back(), Answer::retry);
    EXPECT_EQ(window.answer(flooder, t + 100), Answer::ignore);  // its Retries are spent
    EXPECT_EQ(window.answer(pal, t + 101), Answer::retry);       // another source still gets one
    EXPECT_EQ(window.answer(flooder, t + NGTCP2_SECONDS), Answer::take);  // a new second
    // One asked to prove its address gets a Retry, and leaves the second's count as it was.
    EXPECT_EQ(window.answer(pal, t + NGTCP2_SECONDS + 1, false), Answer::retry);
    EXPECT_EQ(window.answer(pal, t + NGTCP2_SECONDS + 2), Answer::take);
    FloodWindow always(0);
    EXPECT_EQ(always.answer(pal, t), Answer::retry);
}
