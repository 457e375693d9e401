#pragma once
// What the friends feature stores, sends and shows about a peer launcher: node identifiers,
// addresses, friends-list entries and games, with the text rule every name from outside passes.

#include <array>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "storage/database.hpp"

namespace varuno::instances {
struct Instance;
}

namespace varuno::social {

inline constexpr std::string_view kBadName = "이름은 제어 문자 없이 1~64자로 입력해 주세요.";
inline constexpr std::string_view kFriendsKey = "p2p-friends-v1";
inline constexpr std::string_view kNameKey = "p2p-name-v1";
inline constexpr std::size_t kMaxNameChars = 64;
// Every operation that adds a new entry refuses past this many.
inline constexpr std::size_t kMaxFriends = 64;

// A launcher's identity: the 32-byte Ed25519 public key of its peer key.
struct NodeId {
    std::array<std::uint8_t, 32> bytes{};
    auto operator<=>(const NodeId&) const = default;

    // 64 lower-case hexadecimal digits.
    std::string text() const;
    // 64 lower-case hexadecimal digits, or (any other length) unpadded base32 of either case;
    // the bytes must be a valid Ed25519 point.
    static std::optional<NodeId> parse(std::string_view text);
    static std::optional<NodeId> from_bytes(std::span<const std::uint8_t> bytes);
};

struct NodeIdHash {
    std::size_t operator()(const NodeId& id) const noexcept;
};

// The names of a variant that shares its members' shape with others: `Tag<"decline", "Decline">`.
template <std::size_t N>
struct Literal {
    char text[N]{};
    constexpr Literal(const char (&t)[N]) { std::copy_n(t, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};
template <Literal Word, Literal Name>
struct Tag {
    static constexpr std::string_view word = Word.view();
    static constexpr std::string_view record_name = Name.view();
};

using SocketAddress = boost::asio::ip::udp::endpoint;

// "1.2.3.4:5" or "[::1]:5" (a scope as "%N" inside the brackets when it is not zero).
std::string socket_address_text(const SocketAddress& address);
// Only IP literals with a port; host names and bare addresses are refused.
std::optional<SocketAddress> parse_socket_address(std::string_view text);
// Same family, address and port; for IPv6 also flow label and scope.
bool same_socket_address(const SocketAddress& a, const SocketAddress& b);
bool same_candidates(const std::vector<SocketAddress>& a, const std::vector<SocketAddress>& b);

struct Address {
    NodeId id;
    std::vector<SocketAddress> candidates;

    static constexpr std::string_view record_name = "Address";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &Address::id),
                               record::field("candidates", &Address::candidates));
    }
};

enum class Relation { outgoing, incoming, friend_, declined, blocked };
enum class Visibility { hidden, online, playing, version };

struct Peer {
    Address address;
    std::string name;
    Relation relation = Relation::outgoing;
    Visibility visibility = Visibility::hidden;

    static constexpr std::string_view record_name = "Peer";
    static constexpr auto fields() {
        return std::make_tuple(record::field("address", &Peer::address),
                               record::field("name", &Peer::name),
                               record::field("relation", &Peer::relation),
                               record::field("visibility", &Peer::visibility));
    }
};

struct Game {
    std::string version;
    std::string loader;
    std::optional<std::string> loader_version;
    bool operator==(const Game&) const = default;

    static constexpr std::string_view record_name = "Game";
    static constexpr auto fields() {
        return std::make_tuple(record::field("version", &Game::version),
                               record::field("loader", &Game::loader),
                               record::field("loader_version", &Game::loader_version));
    }
};

using FriendsList = std::unordered_map<NodeId, Peer, NodeIdHash>;

// Parsing and writing the stored document: an object of node id text to Peer.
Result<FriendsList> parse_friends(std::string_view text);
std::string write_friends(const FriendsList& list);

// The callers hold the social state's lock around each load, change and save.
Result<FriendsList> load_friends(const storage::StoragePaths& paths);
Status save_friends(const storage::StoragePaths& paths, const FriendsList& list);

// The trimmed name, or kBadName.
Result<std::string> check_display_name(std::string_view text);
Status check_game(const Game& game);
Game game_of_instance(const instances::Instance& instance);

// The running games as the launcher tracks them: run id -> instance id, behind its own mutex.
struct RunningGames {
    std::mutex* mutex = nullptr;
    const std::map<std::string, std::string>* runs = nullptr;
};
bool is_instance_running(const RunningGames& games, std::string_view run_id);
// The game of one running run; none when nothing runs or its instance does not load.
std::optional<Game> current_game(const RunningGames& games, const storage::StoragePaths& paths);

}  // namespace varuno::social

template <>
struct std::hash<varuno::social::NodeId> : varuno::social::NodeIdHash {};

template <>
struct varuno::record::text_value<varuno::social::NodeId> {
    static constexpr std::string_view expected = "a node identifier";
    static std::string to_text(const varuno::social::NodeId& id) { return id.text(); }
    static std::optional<varuno::social::NodeId> from_text(std::string_view t) {
        return varuno::social::NodeId::parse(t);
    }
};

template <>
struct varuno::record::text_value<varuno::social::SocketAddress> {
    static constexpr std::string_view expected = "a socket address";
    static std::string to_text(const varuno::social::SocketAddress& a) {
        return varuno::social::socket_address_text(a);
    }
    static std::optional<varuno::social::SocketAddress> from_text(std::string_view t) {
        return varuno::social::parse_socket_address(t);
    }
};

template <>
struct varuno::record::enum_words<varuno::social::Relation> {
    using R = varuno::social::Relation;
    static constexpr std::string_view name = "Relation";
    static constexpr std::array<std::pair<R, std::string_view>, 5> words{{{R::outgoing, "outgoing"},
                                                                          {R::incoming, "incoming"},
                                                                          {R::friend_, "friend"},
                                                                          {R::declined, "declined"},
                                                                          {R::blocked, "blocked"}}};
};

template <>
struct varuno::record::enum_words<varuno::social::Visibility> {
    using V = varuno::social::Visibility;
    static constexpr std::string_view name = "Visibility";
    static constexpr std::array<std::pair<V, std::string_view>, 4> words{{{V::hidden, "hidden"},
                                                                          {V::online, "online"},
                                                                          {V::playing, "playing"},
                                                                          {V::version, "version"}}};
};
