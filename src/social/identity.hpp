#pragma once
// The peer identity (an Ed25519 key pair whose secret half lives in the desktop secret store),
// the address rules for direct connections, and friend codes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/uuid.hpp"
#include "platform/secrets.hpp"
#include "social/records.hpp"
#include "storage/database.hpp"

namespace varuno::social {

inline constexpr std::string_view kKeySlotKey = "p2p-key-slot-v1";
inline constexpr std::string_view kKeyService = "Varuno-P2P";
inline constexpr std::string_view kBadKeySlot = "저장된 친구 키 식별자를 읽을 수 없습니다.";
inline constexpr std::string_view kKeyMissing = "저장된 친구 개인 키를 찾을 수 없습니다.";
inline constexpr std::string_view kKeyMalformed = "저장된 친구 개인 키 형식이 잘못되었습니다.";
inline constexpr std::string_view kKeyNotStored = "친구 개인 키를 운영체제에 저장할 수 없습니다.";
inline constexpr std::string_view kNoDirectAddress = "지원하는 직접 연결 주소가 없습니다.";
inline constexpr std::string_view kDirectOff = "친구 직접 연결을 켜 주세요.";
inline constexpr std::string_view kCodePrefixMissing =
    "VA1으로 시작하는 친구 코드를 입력해 주세요.";
inline constexpr std::string_view kCodeTooLong = "친구 코드가 너무 깁니다.";
inline constexpr std::string_view kCodeUnreadable = "친구 코드를 읽을 수 없습니다.";
inline constexpr std::string_view kCodeMalformed = "친구 코드 형식이 맞지 않습니다.";

inline constexpr std::string_view kCodePrefix = "VA1.";
inline constexpr std::size_t kMaxCodeBody = 2048;
inline constexpr std::size_t kMaxCodeCandidates = 7;
inline constexpr std::size_t kMaxCandidates = 8;
inline constexpr std::uint16_t kLowestPort = 1024;

// The Ed25519 key pair of this launcher; `seed` is the 32 secret bytes that are stored.
struct PeerKey {
    std::array<std::uint8_t, 32> seed{};
    std::array<std::uint8_t, 64> secret{};  // libsodium's form: seed then public key
    NodeId id;

    static PeerKey from_seed(std::span<const std::uint8_t, 32> seed);
};

// Loads the peer key named by the stored slot, or makes and stores both on the first start.
// The caller holds the social state's lock, so two starts never make two keys.
Result<PeerKey> friend_key(const storage::StoragePaths& paths,
                           const platform::SecretStore& secrets);

// 1 to 8 candidates, each a usable unicast address with a port of at least 1024.
Status check_direct_address(const Address& address);

// This launcher's address: the advertised one first, then the endpoint's known non-loopback
// addresses (at most 7 in all, no repeats), else 127.0.0.1 on the first bound IPv4 port.
Result<Address> own_address(const std::optional<SocketAddress>& advertised, const NodeId& id,
                            std::span<const SocketAddress> known,
                            std::span<const SocketAddress> bound);

// A one-time token, written as a lower-case hyphenated UUID and read in its usual forms.
struct Token {
    base::Uuid bytes{};
    bool operator==(const Token&) const = default;
    std::string text() const;
    static Token random();
};

struct Code {
    Address address;
    Token token;

    static constexpr std::string_view record_name = "Code";
    static constexpr auto fields() {
        return std::make_tuple(record::field("address", &Code::address),
                               record::field("token", &Code::token));
    }
};

std::string friend_code_text(const Code& code);
Result<Code> parse_friend_code(std::string_view text);

}  // namespace varuno::social

template <>
struct varuno::record::text_value<varuno::social::Token> {
    static constexpr std::string_view expected = "a UUID";
    static std::string to_text(const varuno::social::Token& t) { return t.text(); }
    static std::optional<varuno::social::Token> from_text(std::string_view t) {
        auto parsed = varuno::base::parse_uuid(t);
        if (!parsed) return std::nullopt;
        return varuno::social::Token{*parsed};
    }
};
