// Friend records, the stored friends list, the name rule, the address rule and friend codes.
#include "social/records.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "instances/instance_record.hpp"
#include "instances/instance_store.hpp"
#include "social/identity.hpp"
#include "storage/database.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::social;

namespace {

// The same n gives the same id, so a test can build an id twice and compare. The id is derived
// from a key pair because NodeId::parse refuses 32 bytes that are not a curve point, so a plainly
// filled array could not stand in for it.
NodeId node(std::uint8_t n) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(n);
    return PeerKey::from_seed(seed).id;
}

// Unpadded base32 of the id. 32 bytes are 256 bits: 51 full groups of five leave one bit over, so
// the text has 52 characters.
std::string base32(const NodeId& id, bool lower) {
    static constexpr std::string_view a = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (auto b : id.bytes) {
        // The accumulator is not masked. Old bits fall off its unsigned top, and at most 12 low
        // bits (4 left over plus 8 new) are still needed.
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += a[(acc >> bits) & 31];
        }
    }
    // The one remaining bit moves to the top of its group, so the last character is A for 0 or Q
    // for 16.
    if (bits) out += a[(acc << (5 - bits)) & 31];
    if (lower)
        for (auto& c : out) c = static_cast<char>(std::tolower(c));
    return out;
}

// Member order and the lack of spaces matter, because a saved list is compared with this text
// character by character. Anything in extra goes after the last member and has to bring its own
// leading comma.
std::string peer_json(const std::string& id, std::string_view extra = "") {
    return R"({"address":{"id":")" + id +
           R"(","candidates":["127.0.0.1:40000"]},"name":"벗","relation":"friend","visibility":"online")" +
           std::string(extra) + "}";
}

// GoogleTest builds a new fixture for each test, so every list starts in its own new storage root.
class FriendsStore : public ::testing::Test {
  protected:
    void SetUp() override {
        auto p = storage::init_storage(dir_.path() / "root");
        ASSERT_TRUE(p) << p.error().message;
        paths_ = *p;
    }
    varuno::testing::TempDir dir_;
    storage::StoragePaths paths_;
};

}  // namespace

TEST(NodeIdText, ReadsLowerHexAndBase32AndRefusesTheRest) {
    auto id = node(1);
    EXPECT_EQ(NodeId::parse(id.text()), id);
    EXPECT_EQ(NodeId::parse(base32(id, true)), id);
    // Base32 is read in either case, while hex is accepted in lower case only, as the next check
    // shows.
    EXPECT_EQ(NodeId::parse(base32(id, false)), id);
    std::string upper = id.text();
    for (auto& c : upper) c = static_cast<char>(std::toupper(c));
    EXPECT_FALSE(NodeId::parse(upper));
    EXPECT_FALSE(NodeId::parse(id.text().substr(1)));
    // 32 bytes that are not a curve point.
    EXPECT_FALSE(NodeId::parse(std::string(64, 'f')));
}

TEST(SocketAddressText, ReadsIpLiteralsWithPortsOnly) {
    // The text goes through the parser and back, and an IPv6 address keeps its brackets on the way
    // out.
    EXPECT_EQ(socket_address_text(*parse_socket_address("10.0.0.2:40000")), "10.0.0.2:40000");
    EXPECT_EQ(socket_address_text(*parse_socket_address("[::1]:1024")), "[::1]:1024");
    // In order: no port, a host name, brackets without a port, IPv6 without brackets, a port above
    // 65535, a signed port, three IPv4 parts, and IPv4 in brackets.
    for (std::string_view bad : {"10.0.0.2", "example.com:40000", "[::1]", "::1:40000",
                                 "10.0.0.2:70000", "10.0.0.2:+80", "1.2.3:80", "[10.0.0.2]:80"})
        EXPECT_FALSE(parse_socket_address(bad)) << bad;
}

TEST_F(FriendsStore, AbsentOrEmptyIsEmptyAndEmptySavesAsBraces) {
    auto none = load_friends(paths_);
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_TRUE(none->empty());
    // An empty text is not valid JSON, so the loader has to treat it like an absent setting.
    ASSERT_TRUE(storage::put_setting(paths_, kFriendsKey, ""));
    EXPECT_TRUE(load_friends(paths_)->empty());
    ASSERT_TRUE(save_friends(paths_, {}));
    EXPECT_EQ(*storage::get_setting(paths_, kFriendsKey), "{}");
}

TEST_F(FriendsStore, UnknownMembersLoadAndBase32KeysComeBackAsHex) {
    auto id = node(2);
    // The map key is base32 while the id inside the address is hex; both name the same node, so
    // the entry must load under one id.
    auto doc = "{\"" + base32(id, true) + "\":" + peer_json(id.text(), R"(,"future":1)") + "}";
    ASSERT_TRUE(storage::put_setting(paths_, kFriendsKey, doc));
    auto list = load_friends(paths_);
    ASSERT_TRUE(list) << list.error().message;
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->at(id).relation, Relation::friend_);
    ASSERT_TRUE(save_friends(paths_, *list));
    // Saving writes the key as hex and drops the unknown member, since the loaded record has no
    // place for it.
    EXPECT_EQ(*storage::get_setting(paths_, kFriendsKey),
              "{\"" + id.text() + "\":" + peer_json(id.text()) + "}");
}

TEST_F(FriendsStore, OneBadEntryFailsTheWholeList) {
    auto id = node(3);
    auto good = peer_json(id.text());
    std::string upper_hex = id.text();
    for (auto& c : upper_hex) c = static_cast<char>(std::toupper(c));
    // In order: a relation in the wrong case, an entry without visibility and with no candidates,
    // a key one digit short, a key in upper-case hex, and text after the closing brace. The first
    // case edits a copy, so good stays intact for the later ones.
    const std::vector<std::string> bad = {
        "{\"" + id.text() +
            "\":" + std::string(good).replace(good.find("\"friend\""), 8, "\"Friend\"") + "}",
        "{\"" + id.text() + R"(":{"address":{"id":")" + id.text() +
            R"(","candidates":[]},"name":"a","relation":"friend"}})",
        "{\"" + id.text().substr(1) + "\":" + good + "}",
        "{\"" + upper_hex + "\":" + good + "}",
        "{\"" + id.text() + "\":" + good + "} x",
    };
    for (const auto& doc : bad) {
        ASSERT_TRUE(storage::put_setting(paths_, kFriendsKey, doc));
        auto list = load_friends(paths_);
        ASSERT_FALSE(list) << doc;
        EXPECT_NE(list.error().message.find("line 1 column"), std::string::npos)
            << list.error().message;
    }
}

TEST_F(FriendsStore, TheRunningGameComesFromTheRunsMap) {
    std::mutex mutex;
    std::map<std::string, std::string> runs;
    // The view holds pointers to the mutex and the map, so later changes to runs show without
    // building it again.
    RunningGames games{&mutex, &runs};
    EXPECT_FALSE(current_game(games, paths_));
    instances::Instance instance;
    instance.id = "instance-1";
    instance.version = "1.20.1";
    instance.loader = "fabric";
    instance.loader_version = "0.15.0";
    ASSERT_TRUE(instances::upsert_instance(paths_, instance));
    // The map goes from run id to instance id. current_game follows the value to the stored
    // instance, while is_instance_running looks up the key, which is why "instance-1" is not found
    // below.
    runs["run-1"] = "instance-1";
    EXPECT_EQ(current_game(games, paths_), (Game{"1.20.1", "fabric", "0.15.0"}));
    EXPECT_TRUE(is_instance_running(games, "run-1"));
    EXPECT_FALSE(is_instance_running(games, "instance-1"));
    // An instance record that does not load counts as no game.
    runs = {{"run-2", "gone"}};
    EXPECT_FALSE(current_game(games, paths_));
}

TEST(DisplayName, TrimsAndCountsCharacters) {
    EXPECT_EQ(*check_display_name("  민수 "), "민수");
    std::string korean;
    // Each syllable takes three bytes in UTF-8, so this name is 192 bytes long but 64 characters.
    // It passes because the limit counts characters; one more is refused below.
    for (int i = 0; i < 64; ++i) korean += "가";
    EXPECT_TRUE(check_display_name(korean));
    // U+0085 is a control character that counts as white space: it is trimmed at the ends, but
    // refused inside a name, as in the list below.
    EXPECT_EQ(*check_display_name("\u0085abc\u0085"), "abc");
    for (std::string bad : {korean + "가", std::string("   "), std::string("a\tb"),
                            std::string("a\u0085b"), std::string("")}) {
        auto r = check_display_name(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message, kBadName);
    }
    // A game may lack a loader version, but an empty loader name is refused.
    EXPECT_TRUE(check_game(Game{"1.20.1", "fabric", std::nullopt}));
    EXPECT_FALSE(check_game(Game{"1.20.1", "", std::nullopt}));
}

TEST(DirectAddress, RefusesUnusableCandidates) {
    auto id = node(4);
    auto with = [&](std::vector<std::string> texts) {
        Address a{id, {}};
        for (auto& t : texts) a.candidates.push_back(*parse_socket_address(t));
        return check_direct_address(a);
    };
    // Loopback, private, unique local and shared ranges are all usable, and 1024 is accepted as a
    // port.
    EXPECT_TRUE(
        with({"127.0.0.1:1024", "192.168.0.2:40000", "[fd00::1]:40000", "100.64.0.1:5000"}));
    // In order: the 0.x network, link-local, multicast, broadcast, a port below 1024, the
    // unspecified address, IPv6 multicast, IPv6 link-local and an IPv4-mapped address.
    for (std::string bad : {"0.1.2.3:4000", "169.254.1.1:4000", "224.0.0.1:4000",
                            "255.255.255.255:4000", "10.0.0.1:80", "[::]:4000", "[ff02::1]:4000",
                            "[fe80::1]:4000", "[::ffff:10.0.0.1]:4000"}) {
        auto r = with({bad});
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message, kNoDirectAddress);
    }
    EXPECT_FALSE(with({}));
    EXPECT_FALSE(with(std::vector<std::string>(9, "10.0.0.1:4000")));
}

TEST(OwnAddress, AdvertisedFirstAtMostSevenAndLoopbackOnlyAsLastResort) {
    auto id = node(5);
    auto adv = parse_socket_address("203.0.113.5:40000");
    std::vector<SocketAddress> known = {*adv, *parse_socket_address("127.0.0.1:39257")};
    for (int i = 1; i <= 8; ++i)
        known.push_back(*parse_socket_address(fmt::format("10.0.0.{}:39257", i)));
    auto a = own_address(adv, id, known, {});
    ASSERT_TRUE(a);
    ASSERT_EQ(a->candidates.size(), 7u);
    EXPECT_EQ(socket_address_text(a->candidates[0]), "203.0.113.5:40000");
    EXPECT_EQ(socket_address_text(a->candidates[1]), "10.0.0.1:39257");

    // Wildcard bind addresses cannot be dialled, so they are not offered. That leaves loopback as
    // the sole candidate.
    std::vector<SocketAddress> bound = {*parse_socket_address("[::]:39257"),
                                        *parse_socket_address("0.0.0.0:39257")};
    auto local =
        own_address(std::nullopt, id, std::vector{*parse_socket_address("127.0.0.1:39257")}, bound);
    ASSERT_TRUE(local);
    ASSERT_EQ(local->candidates.size(), 1u);
    EXPECT_EQ(socket_address_text(local->candidates[0]), "127.0.0.1:39257");
    EXPECT_EQ(own_address(std::nullopt, id, {}, {}).error().message, kNoDirectAddress);
}

TEST(FriendCode, RoundTripsAndRefusesPerTheTable) {
    Code code{Address{node(6), {*parse_socket_address("127.0.0.1:39257")}}, Token::random()};
    auto text = friend_code_text(code);
    ASSERT_TRUE(text.starts_with("VA1."));
    EXPECT_EQ(text.find('='), std::string::npos);
    // White space around a pasted code is ignored.
    auto back = parse_friend_code(" \n" + text + "\n");
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->address.id, code.address.id);
    EXPECT_EQ(back->token, code.token);

    auto encode = [](std::string json) {
        std::string out(
            sodium_base64_ENCODED_LEN(json.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
        // The length macro counts the closing null byte, so going through c_str() below cuts it
        // off; otherwise it would become part of the code.
        sodium_bin2base64(out.data(), out.size(),
                          reinterpret_cast<const unsigned char*>(json.data()), json.size(),
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING);
        return "VA1." + std::string(out.c_str());
    };
    auto id = code.address.id.text();
    auto token = code.token.text();
    struct Case {
        std::string text;
        std::string_view sentence;
    };
    // The prefix is case-sensitive, and padding or a space makes the body unreadable. Readable
    // text that is not a full code is malformed. A complete code whose candidates are missing or
    // unusable gets the address sentence instead, so the checks on form come before those on the
    // address.
    const std::vector<Case> cases = {
        {"va1." + text.substr(4), kCodePrefixMissing},
        {text + "=", kCodeUnreadable},
        {"VA1.ab cd", kCodeUnreadable},
        {"VA1." + std::string(2049, 'A'), kCodeTooLong},
        {"VA1.", kCodeMalformed},
        {encode("[1,2]"), kCodeMalformed},
        {encode(R"({"address":{"id":")" + id + R"(","candidates":["127.0.0.1:39257"]}})"),
         kCodeMalformed},
        {encode(R"({"address":{"id":")" + id + R"(","candidates":[]},"token":")" + token + "\"}"),
         kNoDirectAddress},
        {encode(R"({"address":{"id":")" + id + R"(","candidates":["127.0.0.1:80"]},"token":")" +
                token + "\"}"),
         kNoDirectAddress},
        {encode(R"({"address":{"id":")" + id + R"(","candidates":["169.254.0.9:4000"]},"token":")" +
                token + "\"}"),
         kNoDirectAddress},
    };
    for (const auto& c : cases) {
        auto r = parse_friend_code(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().message, c.sentence) << c.text;
    }
    // A body of exactly 2048 characters is decoded (and here fails only as a Code).
    EXPECT_EQ(parse_friend_code("VA1." + std::string(2048, 'A')).error().message, kCodeMalformed);
}
