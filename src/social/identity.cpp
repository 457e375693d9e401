#include "social/identity.hpp"

#include <sodium.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "platform/random.hpp"
#include "storage/store.hpp"

namespace varuno::social {

namespace {

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    std::string out(bytes.size() * 2, '0');
    sodium_bin2hex(out.data(), out.size() + 1, bytes.data(), bytes.size());
    return out;
}

// Our sentence, then why the store refused: its own sentence after a space, a description of
// the library's after ": ".
std::string with_store_reason(std::string_view sentence, const Failure& store) {
    const std::string_view store_sentences[] = {platform::kSecretStoreMissing,
                                                platform::kSecretStoreLocked,
                                                platform::kSecretStoreTimedOut};
    bool own = std::find(std::begin(store_sentences), std::end(store_sentences), store.message) !=
               std::end(store_sentences);
    return std::string(sentence) + (own ? " " : ": ") + store.message;
}

bool is_loopback(const SocketAddress& a) {
    auto ip = a.address();
    return ip.is_v4() ? ip.to_v4().to_bytes()[0] == 127
                      : ip.to_v6() == boost::asio::ip::address_v6::loopback();
}

bool usable_candidate(const SocketAddress& a) {
    if (a.port() < kLowestPort) return false;
    auto ip = a.address();
    if (ip.is_v4()) {
        auto b = ip.to_v4().to_bytes();
        if (b[0] == 0 || (b[0] == 169 && b[1] == 254) || (b[0] & 0xf0) == 224) return false;
        return ip.to_v4() != boost::asio::ip::address_v4::broadcast();
    }
    auto v6 = ip.to_v6();
    auto b = v6.to_bytes();
    if (v6.is_unspecified() || b[0] == 0xff || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) ||
        v6.is_v4_mapped())
        return false;
    return true;
}

}  // namespace

PeerKey PeerKey::from_seed(std::span<const std::uint8_t, 32> seed) {
    PeerKey key;
    std::copy(seed.begin(), seed.end(), key.seed.begin());
    std::array<std::uint8_t, 32> pk{};
    if (sodium_init() < 0) return key;  // never: the library starts once and stays
    crypto_sign_seed_keypair(pk.data(), key.secret.data(), key.seed.data());
    key.id.bytes = pk;
    return key;
}

Result<PeerKey> friend_key(const storage::StoragePaths& paths,
                           const platform::SecretStore& secrets) {
    VARUNO_TRY(stored, storage::get_setting(paths, kKeySlotKey));
    bool fresh = stored.empty();
    std::string slot = fresh ? platform::new_uuid_v4() : stored;
    if (!base::parse_uuid(slot)) return fail(std::string(kBadKeySlot));

    if (!fresh) {
        auto secret = secrets.read(kKeyService, slot);
        if (!secret) return fail(with_store_reason(kKeyMissing, secret.error()));
        if (!*secret) return fail(std::string(kKeyMissing));
        const auto& text = **secret;
        if (text.size() != 64 || !base::is_ascii_hex(text)) return fail(std::string(kKeyMalformed));
        std::array<std::uint8_t, 32> seed{};
        for (std::size_t i = 0; i < 32; ++i)
            seed[i] = static_cast<std::uint8_t>(base::ascii_hex_value(text[2 * i]) * 16 +
                                                base::ascii_hex_value(text[2 * i + 1]));
        return PeerKey::from_seed(seed);
    }

    auto random = platform::random_bytes(32);
    std::array<std::uint8_t, 32> seed{};
    std::memcpy(seed.data(), random.data(), seed.size());
    auto key = PeerKey::from_seed(seed);
    if (auto wrote = secrets.write(kKeyService, slot, hex_lower(key.seed)); !wrote)
        return fail(with_store_reason(kKeyNotStored, wrote.error()));
    if (auto put = storage::put_setting(paths, kKeySlotKey, slot); !put) {
        (void)secrets.remove(kKeyService, slot);
        return std::unexpected(put.error());
    }
    return key;
}

Status check_direct_address(const Address& address) {
    if (address.candidates.empty() || address.candidates.size() > kMaxCandidates)
        return fail(std::string(kNoDirectAddress));
    for (const auto& candidate : address.candidates)
        if (!usable_candidate(candidate)) return fail(std::string(kNoDirectAddress));
    return {};
}

Result<Address> own_address(const std::optional<SocketAddress>& advertised, const NodeId& id,
                            std::span<const SocketAddress> known,
                            std::span<const SocketAddress> bound) {
    Address address{id, {}};
    auto& list = address.candidates;
    if (advertised) list.push_back(*advertised);
    for (const auto& candidate : known) {
        if (is_loopback(candidate)) continue;
        if (list.size() >= kMaxCodeCandidates) break;
        if (std::any_of(list.begin(), list.end(),
                        [&](const SocketAddress& a) { return same_socket_address(a, candidate); }))
            continue;
        if (!usable_candidate(candidate)) continue;
        list.push_back(candidate);
    }
    if (list.empty()) {
        for (const auto& local : bound) {
            if (!local.address().is_v4()) continue;
            list.emplace_back(boost::asio::ip::address_v4::loopback(), local.port());
            break;
        }
    }
    VARUNO_CHECK(check_direct_address(address));
    return address;
}

std::string Token::text() const {
    auto hex = hex_lower(bytes);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' +
           hex.substr(16, 4) + '-' + hex.substr(20);
}

Token Token::random() {
    auto parsed = base::parse_uuid(platform::new_uuid_v4());
    return Token{*parsed};
}

std::string friend_code_text(const Code& code) {
    auto json = record::write(code);
    std::string out(kCodePrefix);
    std::string body(
        sodium_base64_ENCODED_LEN(json.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(body.data(), body.size(), reinterpret_cast<const unsigned char*>(json.data()),
                      json.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    body.resize(std::strlen(body.c_str()));
    return out + body;
}

Result<Code> parse_friend_code(std::string_view text) {
    auto trimmed = base::trim_white_space(text);
    if (!trimmed.starts_with(kCodePrefix)) return fail(std::string(kCodePrefixMissing));
    auto body = trimmed.substr(kCodePrefix.size());
    if (body.size() > kMaxCodeBody) return fail(std::string(kCodeTooLong));
    std::string bytes(body.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), body.data(),
                          body.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != body.data() + body.size())
        return fail(std::string(kCodeUnreadable));
    bytes.resize(length);
    auto code = record::read<Code>(bytes);
    if (!code) return fail(std::string(kCodeMalformed));
    VARUNO_CHECK(check_direct_address(code->address));
    return std::move(*code);
}

}  // namespace varuno::social
