#pragma once
// The friends protocol: one framed JSON request and one framed reply per stream. A frame is a
// 4-byte big-endian length (1 to 8192) and that many bytes of UTF-8 JSON.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "base/record.hpp"
#include "base/result.hpp"
#include "social/identity.hpp"
#include "social/records.hpp"

namespace varuno::social {

inline constexpr std::size_t kMaxFramePayload = 8192;
inline constexpr std::string_view kMessageTooLarge = "친구 메시지가 너무 큽니다.";
inline constexpr std::string_view kBadMessageLength = "친구 메시지 길이가 잘못되었습니다.";

struct Presence {
    bool playing = false;
    std::optional<std::string> version;
    bool operator==(const Presence&) const = default;
    static constexpr std::string_view record_name = "Presence";
    static constexpr auto fields() {
        return std::make_tuple(record::field("playing", &Presence::playing),
                               record::field("version", &Presence::version));
    }
};

struct Offer {
    Token token;
    Game game;
    bool operator==(const Offer&) const = default;
    static constexpr std::string_view record_name = "Offer";
    static constexpr auto fields() {
        return std::make_tuple(record::field("token", &Offer::token),
                               record::field("game", &Offer::game));
    }
};

namespace request {
struct Friend {
    Address address;
    std::string name;
    Token token;
    static constexpr std::string_view word = "friend";
    static constexpr std::string_view record_name = "Friend";
    static constexpr auto fields() {
        return std::make_tuple(record::field("address", &Friend::address),
                               record::field("name", &Friend::name),
                               record::field("token", &Friend::token));
    }
};
struct Status {
    Address address;
    static constexpr std::string_view word = "status";
    static constexpr std::string_view record_name = "Status";
    static constexpr auto fields() {
        return std::make_tuple(record::field("address", &Status::address));
    }
};
// The three invitation requests carry only the invitation's token.
template <class Names>
struct ByToken {
    Token token;
    static constexpr std::string_view word = Names::word;
    static constexpr std::string_view record_name = Names::record_name;
    static constexpr auto fields() {
        return std::make_tuple(record::field("token", &ByToken::token));
    }
};
using Decline = ByToken<Tag<"decline", "Decline">>;
using Check = ByToken<Tag<"check", "Check">>;
using Game = ByToken<Tag<"game", "Game">>;
}  // namespace request

using Request =
    std::variant<request::Friend, request::Status, request::Decline, request::Check, request::Game>;

namespace reply {
// The replies without members.
template <class Names>
struct Unit {
    static constexpr std::string_view word = Names::word;
    static constexpr std::string_view record_name = Names::record_name;
    static constexpr auto fields() { return std::tuple<>{}; }
};
using Recorded = Unit<Tag<"recorded", "Recorded">>;
using Ready = Unit<Tag<"ready", "Ready">>;
using Denied = Unit<Tag<"denied", "Denied">>;
using WorldClosed = Unit<Tag<"world_closed", "WorldClosed">>;
struct Status {
    std::optional<Relation> relation;
    std::optional<Presence> presence;
    std::optional<Offer> offer;
    static constexpr std::string_view word = "status";
    static constexpr std::string_view record_name = "Status";
    static constexpr auto fields() {
        return std::make_tuple(record::field("relation", &Status::relation),
                               record::field("presence", &Status::presence),
                               record::field("offer", &Status::offer));
    }
};
}  // namespace reply

using Reply =
    std::variant<reply::Recorded, reply::Status, reply::Ready, reply::Denied, reply::WorldClosed>;

// The two halves of a stream as the framing sees them; each call blocks until it is done or
// fails with the transport's text.
class FrameWriter {
  public:
    virtual ~FrameWriter() = default;
    virtual Status write_all(std::span<const std::uint8_t> bytes) = 0;
};
class FrameReader {
  public:
    virtual ~FrameReader() = default;
    virtual Status read_exact(std::span<std::uint8_t> into) = 0;
};

// The frame's bytes, or kMessageTooLarge before anything is written.
Result<std::string> frame_message(const Request& message);
Result<std::string> frame_message(const Reply& message);

Status write_friend_message(FrameWriter& out, const Request& message);
Status write_friend_message(FrameWriter& out, const Reply& message);
// Reads one frame; a length of 0 or above the limit fails before any payload byte is read.
Result<Request> read_friend_request(FrameReader& in);
Result<Reply> read_friend_reply(FrameReader& in);

}  // namespace varuno::social

template <>
struct varuno::record::tagged_enum<varuno::social::Request> {
    static constexpr std::string_view name = "Request";
    static constexpr std::string_view tag = "kind";
};
template <>
struct varuno::record::tagged_enum<varuno::social::Reply> {
    static constexpr std::string_view name = "Reply";
    static constexpr std::string_view tag = "kind";
};
