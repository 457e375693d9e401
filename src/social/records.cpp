#include "social/records.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <charconv>

#include "base/ascii.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"
#include "instances/instance_record.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"

namespace varuno::social {

namespace {

constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Unpadded RFC 4648 base32; the unused bits of the last symbol must be zero.
std::optional<std::string> base32_decode(std::string_view text) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        auto at = kBase32.find(c);
        if (at == std::string_view::npos) return std::nullopt;
        acc = (acc << 5) | static_cast<std::uint32_t>(at);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    if (bits >= 5 || (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

std::string NodeId::text() const {
    std::string out(64, '0');
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

std::optional<NodeId> NodeId::from_bytes(std::span<const std::uint8_t> raw) {
    if (raw.size() != 32) return std::nullopt;
    if (sodium_init() < 0 || crypto_core_ed25519_is_valid_point(raw.data()) != 1)
        return std::nullopt;
    NodeId id;
    std::copy(raw.begin(), raw.end(), id.bytes.begin());
    return id;
}

std::optional<NodeId> NodeId::parse(std::string_view text) {
    std::string raw;
    if (text.size() == 64) {
        for (std::size_t i = 0; i < 64; i += 2) {
            auto lower_hex = [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            };
            if (!lower_hex(text[i]) || !lower_hex(text[i + 1])) return std::nullopt;
            raw.push_back(static_cast<char>(base::ascii_hex_value(text[i]) * 16 +
                                            base::ascii_hex_value(text[i + 1])));
        }
    } else {
        std::string upper(text);
        for (auto& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        auto decoded = base32_decode(upper);
        if (!decoded) return std::nullopt;
        raw = std::move(*decoded);
    }
    return from_bytes(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

std::size_t NodeIdHash::operator()(const NodeId& id) const noexcept {
    std::size_t h = 0;
    std::memcpy(&h, id.bytes.data(),
                sizeof h);  // the key is a curve point: its bytes are mixed enough
    return h;
}

std::string socket_address_text(const SocketAddress& address) {
    auto ip = address.address();
    if (ip.is_v4()) return fmt::format("{}:{}", ip.to_v4().to_string(), address.port());
    // asio writes a non-zero scope as "%N" after the address.
    return fmt::format("[{}]:{}", ip.to_v6().to_string(), address.port());
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
    std::string_view host;
    std::string_view port;
    bool v6 = !text.empty() && text.front() == '[';
    if (v6) {
        auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), base::is_ascii_digit))
        return std::nullopt;
    unsigned value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    if (value > 65535) return std::nullopt;
    boost::system::error_code ec;
    std::string host_text(host);
    if (v6) {
        auto ip = boost::asio::ip::make_address_v6(host_text, ec);
        if (ec) return std::nullopt;
        return SocketAddress(ip, static_cast<std::uint16_t>(value));
    }
    auto ip = boost::asio::ip::make_address_v4(host_text, ec);
    if (ec) return std::nullopt;
    return SocketAddress(ip, static_cast<std::uint16_t>(value));
}

bool same_socket_address(const SocketAddress& a, const SocketAddress& b) {
    if (a.protocol() != b.protocol() || a.port() != b.port()) return false;
    if (a.address().is_v4()) return a.address() == b.address();
    auto* sa = reinterpret_cast<const sockaddr_in6*>(a.data());
    auto* sb = reinterpret_cast<const sockaddr_in6*>(b.data());
    return a.address() == b.address() && sa->sin6_flowinfo == sb->sin6_flowinfo &&
           sa->sin6_scope_id == sb->sin6_scope_id;
}

bool same_candidates(const std::vector<SocketAddress>& a, const std::vector<SocketAddress>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_socket_address);
}

Result<FriendsList> parse_friends(std::string_view text) {
    auto src = record::detail::text_source(text);
    FriendsList list;
    if (!src->open_object("a map")) return fail(src->message());
    bool ok = true;
    std::string key;
    for (;;) {
        bool more = false;
        if (!(ok = src->next_key(key, more)) || !more) break;
        auto id = NodeId::parse(key);
        if (!id) {
            ok = src->custom(fmt::format("invalid value: string \"{}\", expected a node identifier",
                                         record::detail::echo_word(key)));
            break;
        }
        Peer peer;
        if (!(ok = src->colon() && record::detail::read_into(*src, peer))) break;
        list.insert_or_assign(*id, std::move(peer));  // a repeated member: the later one wins
    }
    if (!src->close(ok) || !src->finish()) return fail(src->message());
    return list;
}

std::string write_friends(const FriendsList& list) {
    std::string out;
    out.reserve(128);
    out += '{';
    bool first = true;
    for (const auto& [id, peer] : list) {
        if (!first) out += ',';
        first = false;
        record::detail::append_string(out, id.text());
        out += ':';
        record::write(peer, out);
    }
    out += '}';
    return out;
}

Result<FriendsList> load_friends(const storage::StoragePaths& paths) {
    VARUNO_TRY(text, storage::get_setting(paths, kFriendsKey));
    if (text.empty()) return FriendsList{};
    return parse_friends(text);
}

Status save_friends(const storage::StoragePaths& paths, const FriendsList& list) {
    return storage::put_setting(paths, kFriendsKey, write_friends(list));
}

Result<std::string> check_display_name(std::string_view text) {
    auto trimmed = base::trim_white_space(text);
    auto count = base::scalar_count(trimmed);
    if (count < 1 || count > kMaxNameChars || base::has_control_character(trimmed) ||
        !base::is_valid_utf8(trimmed))
        return fail(std::string(kBadName));
    return std::string(trimmed);
}

Status check_game(const Game& game) {
    VARUNO_CHECK(check_display_name(game.version));
    VARUNO_CHECK(check_display_name(game.loader));
    if (game.loader_version) VARUNO_CHECK(check_display_name(*game.loader_version));
    return {};
}

Game game_of_instance(const instances::Instance& instance) {
    return Game{instance.version, instance.loader, instance.loader_version};
}

bool is_instance_running(const RunningGames& games, std::string_view run_id) {
    std::lock_guard lock(*games.mutex);
    return games.runs->contains(std::string(run_id));
}

std::optional<Game> current_game(const RunningGames& games, const storage::StoragePaths& paths) {
    std::string instance_id;
    {
        std::lock_guard lock(*games.mutex);
        if (games.runs->empty()) return std::nullopt;
        instance_id = games.runs->begin()->second;
    }
    auto instance = instances::load_instance(paths, instance_id);
    if (!instance) return std::nullopt;
    return game_of_instance(*instance);
}

}  // namespace varuno::social
