// The accepting side of the friends protocol. The peer never learns why it was refused: every
// refusal after the request was read is "denied", and the sentences here stay local.
#include "social/direct.hpp"
#include "storage/store.hpp"

namespace varuno::social {

namespace {

constexpr std::string_view kFriendKeyMismatch = "친구 요청의 공개키가 연결과 다릅니다.";
constexpr std::string_view kStatusKeyMismatch = "친구 연결 키가 일치하지 않습니다.";
constexpr std::string_view kDirectIsOff = "직접 연결이 꺼져 있습니다.";
constexpr std::string_view kCodeExpired = "친구 코드가 만료되었습니다.";
constexpr std::string_view kListFull = "친구 목록 공간이 부족합니다.";

Reply denied() {
    return reply::Denied{};
}

Result<Reply> friend_request(SocialHost& host, SocialState& state, FriendsList& list,
                             const NodeId& remote, const request::Friend& r) {
    if (r.address.id != remote) return fail(std::string(kFriendKeyMismatch));
    VARUNO_CHECK(check_direct_address(r.address));
    VARUNO_TRY(name, check_display_name(r.name));
    if (!state.direct) return fail(std::string(kDirectIsOff));
    auto& code = state.direct->code;
    if (!code || code->token != r.token || MonotonicClock::now() >= code->expires)
        return fail(std::string(kCodeExpired));
    auto old = list.find(remote);
    if (old == list.end() && list.size() >= kMaxFriends) return fail(std::string(kListFull));
    Peer entry{r.address, std::move(name), Relation::incoming, Visibility::hidden};
    if (old != list.end()) {
        entry.visibility = old->second.visibility;
        if (old->second.relation == Relation::friend_) entry.relation = Relation::friend_;
        list.erase(old);
    }
    list.emplace(remote, std::move(entry));
    VARUNO_CHECK(save_friends(host.paths, list));
    code.reset();  // a code admits one friend request
    return Reply{reply::Recorded{}};
}

// The invitation held for `remote` while it can still be joined.
const HostedInvite* live_invitation(SocialHost& host, SocialState& state, const NodeId& remote) {
    auto it = state.hosted.find(remote);
    if (it == state.hosted.end()) return nullptr;
    if (MonotonicClock::now() >= it->second.expires_at ||
        !is_instance_running(host.running, it->second.run_id))
        return nullptr;
    return &it->second;
}

Result<Reply> status_request(SocialHost& host, SocialState& state, FriendsList& list,
                             const NodeId& remote, const request::Status& r) {
    if (r.address.id != remote) return fail(std::string(kStatusKeyMismatch));
    VARUNO_CHECK(check_direct_address(r.address));
    reply::Status answer;
    auto entry = list.find(remote);
    if (entry != list.end()) {
        auto& peer = entry->second;
        answer.relation = peer.relation;
        if (peer.relation == Relation::friend_) {
            if (peer.visibility != Visibility::hidden) {
                Presence presence;
                if (peer.visibility != Visibility::online) {
                    auto game = current_game(host.running, host.paths);
                    presence.playing = game.has_value();
                    if (game && peer.visibility == Visibility::version)
                        presence.version = game->version;
                }
                answer.presence = presence;
            }
            if (auto invite = live_invitation(host, state, remote))
                answer.offer = Offer{invite->token, invite->game};
            if (!same_candidates(peer.address.candidates, r.address.candidates)) {
                peer.address = r.address;
                VARUNO_CHECK(save_friends(host.paths, list));
            }
        }
    }
    return Reply{std::move(answer)};
}

// "friend", "status" and "decline": decided under the lock, which goes before the reply is sent.
Reply list_request(SocialHost& host, const NodeId& remote, const Request& request) {
    auto guard = lock_social_state(host);
    auto list = load_friends(host.paths);
    if (!list) return denied();
    if (auto it = list->find(remote); it != list->end() && it->second.relation == Relation::blocked)
        return denied();
    if (auto* r = std::get_if<request::Friend>(&request))
        return friend_request(host, *guard, *list, remote, *r).value_or(denied());
    if (auto* r = std::get_if<request::Status>(&request))
        return status_request(host, *guard, *list, remote, *r).value_or(denied());
    const auto& decline = std::get<request::Decline>(request);
    if (auto it = guard->hosted.find(remote);
        it != guard->hosted.end() && it->second.token == decline.token)
        cancel_sent_invitation(*guard, remote);
    return Reply{reply::Recorded{}};
}

// "check" and "game": none when the friends list cannot be read.
// On Linux the hosting game's LAN address is never established, so an admitted request is
// answered as a closed world.
std::optional<Reply> world_request(SocialHost& host, const NodeId& remote, const Token& token) {
    auto guard = lock_social_state(host);
    auto list = load_friends(host.paths);
    if (!list) return std::nullopt;
    auto entry = list->find(remote);
    if (entry == list->end() || entry->second.relation != Relation::friend_) return denied();
    auto invite = live_invitation(host, *guard, remote);
    if (!invite || invite->token != token) return denied();
    return Reply{reply::WorldClosed{}};
}

Status send_friend_reply(quic::Stream& stream, const Reply& reply) {
    StreamFrames frames(stream, MonotonicClock::now() + kExchangeLimit);
    VARUNO_CHECK(write_friend_message(frames, reply));
    VARUNO_CHECK(stream.finish());
    return stream.wait_delivered(MonotonicClock::now() + kExchangeLimit);
}

}  // namespace

Status handle_friend_stream(SocialHost& host, quic::Connection& connection) {
    VARUNO_TRY(stream, connection.accept_stream(MonotonicClock::now() + kExchangeLimit));
    StreamFrames frames(*stream, MonotonicClock::now() + kExchangeLimit);
    VARUNO_TRY(request, read_friend_request(frames));
    auto key = connection.remote_id();
    auto remote = NodeId::from_bytes(key);
    if (!remote) return fail("the peer's key is not a node identifier");
    std::optional<Reply> reply;
    if (std::holds_alternative<request::Check>(request))
        reply = world_request(host, *remote, std::get<request::Check>(request).token);
    else if (std::holds_alternative<request::Game>(request))
        reply = world_request(host, *remote, std::get<request::Game>(request).token);
    else
        reply = list_request(host, *remote, request);
    if (!reply) return fail("the friends list cannot be read");
    return send_friend_reply(*stream, *reply);
}

}  // namespace varuno::social
