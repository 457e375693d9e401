#pragma once
// What the friends screen asks of the back end: the one argument of `social_action`.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/record.hpp"
#include "social/records.hpp"

namespace varuno::social {

enum class Choice { accept, decline, remove, block, unblock };

namespace action {
struct Start {
    std::string name;
    std::optional<SocketAddress> advertised;
    std::optional<std::uint16_t> port;
    static constexpr std::string_view word = "start";
    static constexpr std::string_view record_name = "Start";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &Start::name),
                               record::field("advertised", &Start::advertised),
                               record::field("port", &Start::port));
    }
};
struct Stop {
    static constexpr std::string_view word = "stop";
    static constexpr std::string_view record_name = "Stop";
    static constexpr auto fields() { return std::tuple<>{}; }
};
struct Request {
    std::string code;
    std::string alias;
    static constexpr std::string_view word = "request";
    static constexpr std::string_view record_name = "Request";
    static constexpr auto fields() {
        return std::make_tuple(record::field("code", &Request::code),
                               record::field("alias", &Request::alias));
    }
};
// The actions that name only a peer.
template <class Names>
struct ById {
    NodeId id;
    static constexpr std::string_view word = Names::word;
    static constexpr std::string_view record_name = Names::record_name;
    static constexpr auto fields() { return std::make_tuple(record::field("id", &ById::id)); }
};
using Sync = ById<Tag<"sync", "Sync">>;
using DeclineInvite = ById<Tag<"decline_invite", "DeclineInvite">>;
using Disconnect = ById<Tag<"disconnect", "Disconnect">>;
struct Change {
    NodeId id;
    Choice choice = Choice::accept;
    static constexpr std::string_view word = "change";
    static constexpr std::string_view record_name = "Change";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &Change::id),
                               record::field("choice", &Change::choice));
    }
};
struct Visibility {
    NodeId id;
    social::Visibility value = social::Visibility::hidden;
    static constexpr std::string_view word = "visibility";
    static constexpr std::string_view record_name = "Visibility";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &Visibility::id),
                               record::field("value", &Visibility::value));
    }
};
// The actions that name a peer and a local instance.
template <class Names>
struct WithInstance {
    NodeId id;
    std::string instance;
    static constexpr std::string_view word = Names::word;
    static constexpr std::string_view record_name = Names::record_name;
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &WithInstance::id),
                               record::field("instance", &WithInstance::instance));
    }
};
using Invite = WithInstance<Tag<"invite", "Invite">>;
using Join = WithInstance<Tag<"join", "Join">>;
}  // namespace action

using Action = std::variant<action::Start, action::Stop, action::Request, action::Sync,
                            action::Change, action::Visibility, action::Invite,
                            action::DeclineInvite, action::Join, action::Disconnect>;

}  // namespace varuno::social

template <>
struct varuno::record::enum_words<varuno::social::Choice> {
    using C = varuno::social::Choice;
    static constexpr std::string_view name = "Choice";
    static constexpr std::array<std::pair<C, std::string_view>, 5> words{{{C::accept, "accept"},
                                                                          {C::decline, "decline"},
                                                                          {C::remove, "remove"},
                                                                          {C::block, "block"},
                                                                          {C::unblock, "unblock"}}};
};
template <>
struct varuno::record::tagged_enum<varuno::social::Action> {
    static constexpr std::string_view name = "Action";
    static constexpr std::string_view tag = "kind";
};
