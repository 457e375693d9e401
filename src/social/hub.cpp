#include "social/hub.hpp"

#include <algorithm>

#include "social/direct.hpp"
#include "social/worlds.hpp"
#include "storage/store.hpp"

namespace varuno::social {

namespace {

bool fresh(const SocialHost& host, const LivePeer& peer) {
    return std::chrono::duration_cast<std::chrono::seconds>(host.now() - peer.seen_at) < kLiveFor;
}

bool asks_status(Relation relation) {
    return relation == Relation::outgoing || relation == Relation::friend_;
}

void forget_live(SocialState& state, const NodeId& id) {
    state.live.erase(id);
    cancel_sent_invitation(state, id);
    cancel_joined_world(state, id);
}

void expire_sent_invitations(SocialHost& host, SocialState& state) {
    auto now = host.now();
    for (auto it = state.hosted.begin(); it != state.hosted.end();) {
        auto& invite = it->second;
        bool relaying = invite.permits->free_count() < kRelayPermits;
        if (is_instance_running(host.running, invite.run_id) &&
            (relaying || invite.expires_at > now)) {
            ++it;
            continue;
        }
        if (invite.stop.has_listeners()) invite.stop.send(true);
        it = state.hosted.erase(it);
    }
}

PeerView view_of(const SocialHost& host, const SocialState& state, const NodeId& id,
                 const Peer& peer) {
    PeerView view;
    view.id = id;
    view.name = peer.name;
    view.relation = peer.relation;
    view.visibility = peer.visibility;
    if (auto live = state.live.find(id); live != state.live.end() && fresh(host, live->second)) {
        view.presence = live->second.presence;
        view.reachable = true;
        view.rtt_ms = static_cast<std::uint64_t>(
            std::min<unsigned __int128>(live->second.rtt_ms, UINT64_MAX));
        if (live->second.offer) view.invite = live->second.offer->game;
    }
    if (auto hosted = state.hosted.find(id); hosted != state.hosted.end()) {
        view.sent_invite = true;
        view.connected = hosted->second.permits->free_count() < kRelayPermits;
    }
    if (auto joined = state.joined.find(id); joined != state.joined.end()) {
        view.joining_address = joined->second.listen_address;
        view.joining_instance = joined->second.instance_id;
    }
    return view;
}

Status start(const std::shared_ptr<SocialHost>& host, const action::Start& a) {
    return enable_direct_connection(host, a.name, a.advertised, a.port);
}

Status request_friend(SocialHost& host, const action::Request& a) {
    VARUNO_TRY(code, parse_friend_code(a.code));
    VARUNO_TRY(alias, check_display_name(a.alias));
    const NodeId& them = code.address.id;
    std::shared_ptr<quic::Endpoint> endpoint;
    request::Friend ask;
    {
        auto guard = lock_social_state(host);
        if (!guard->direct) return fail(std::string(kDirectOff));
        VARUNO_TRY(own, own_address(host, *guard->direct));
        if (own.id == them) return fail(std::string(kOwnCode));
        VARUNO_TRY(list, load_friends(host.paths));
        auto old = list.find(them);
        if (old != list.end() && old->second.relation == Relation::blocked)
            return fail(std::string(kUnblockFirst));
        if (old == list.end() && list.size() >= kMaxFriends) return fail(std::string(kFriendsFull));
        VARUNO_TRY(stored_name, storage::get_setting(host.paths, kNameKey));
        VARUNO_TRY(name, check_display_name(stored_name));
        endpoint = guard->direct->endpoint;
        ask = request::Friend{std::move(own), std::move(name), code.token};
    }
    VARUNO_TRY(reply, connect_friend(endpoint, code.address, ask));
    if (!std::holds_alternative<reply::Recorded>(reply)) return fail(std::string(kNotRecorded));

    auto guard = lock_social_state(host);
    if (!guard->direct) return fail(std::string(kDirectEnded));
    VARUNO_TRY(list, load_friends(host.paths));
    Peer entry{code.address, alias, Relation::outgoing, Visibility::hidden};
    if (auto old = list.find(them); old != list.end()) {
        if (old->second.relation == Relation::blocked) return fail(std::string(kBlockedMeanwhile));
        if (old->second.relation == Relation::incoming || old->second.relation == Relation::friend_)
            entry.relation = old->second.relation;
        entry.visibility = old->second.visibility;
        list.erase(old);
    } else if (list.size() >= kMaxFriends) {
        return fail(std::string(kFriendsFull));
    }
    list.emplace(them, std::move(entry));
    return save_friends(host.paths, list);
}

// The relation a status answer leaves, from the stored one.
Relation relation_after(Relation stored, std::optional<Relation> answered) {
    if (!answered) return stored == Relation::friend_ ? Relation::declined : stored;
    if (*answered == Relation::friend_ || *answered == Relation::declined) return *answered;
    return stored;
}

Status sync_peer(SocialHost& host, const NodeId& id) {
    std::shared_ptr<quic::Endpoint> endpoint;
    Address to;
    request::Status ask;
    {
        auto guard = lock_social_state(host);
        if (!guard->direct) return fail(std::string(kDirectOff));
        endpoint = guard->direct->endpoint;
        VARUNO_TRY(own, own_address(host, *guard->direct));
        VARUNO_TRY(list, load_friends(host.paths));
        auto it = list.find(id);
        if (it == list.end() || !asks_status(it->second.relation))
            return fail(std::string(kPickSyncPeer));
        to = it->second.address;
        ask.address = std::move(own);
    }
    auto t0 = host.now();
    auto outcome = connect_friend(endpoint, to, ask);

    auto guard = lock_social_state(host);
    VARUNO_TRY(list, load_friends(host.paths));
    auto it = list.find(id);
    if (it == list.end() || !asks_status(it->second.relation) || !guard->direct ||
        guard->direct->endpoint != endpoint || endpoint->closed())
        return {};  // the answer came too late to mean anything
    if (!outcome) {
        guard->live.erase(id);
        return fail(outcome.error().message);
    }
    if (std::holds_alternative<reply::Denied>(*outcome)) {
        it->second.relation = Relation::declined;
        VARUNO_CHECK(save_friends(host.paths, list));
        forget_live(*guard, id);
        return {};
    }
    auto* status = std::get_if<reply::Status>(&*outcome);
    if (!status) {
        guard->live.erase(id);
        return fail(std::string(kUnreachable));
    }
    if (status->offer && !check_game(status->offer->game)) return fail(std::string(kBadOfferGame));
    auto next = relation_after(it->second.relation, status->relation);
    if (next != it->second.relation) {
        it->second.relation = next;
        VARUNO_CHECK(save_friends(host.paths, list));
    }
    bool is_friend = next == Relation::friend_;
    if (!is_friend) {
        cancel_sent_invitation(*guard, id);
        cancel_joined_world(*guard, id);
    }
    auto now = host.now();
    LivePeer live;
    live.presence = is_friend ? status->presence : std::nullopt;
    live.seen_at = now;
    live.rtt_ms = static_cast<unsigned __int128>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - t0).count());
    live.offer = is_friend ? status->offer : std::nullopt;
    guard->live[id] = std::move(live);
    return {};
}

Status change_peer(SocialHost& host, const action::Change& a) {
    auto guard = lock_social_state(host);
    VARUNO_TRY(list, load_friends(host.paths));
    auto it = list.find(a.id);
    if (it == list.end()) return fail(std::string(kPeerNotListed));
    auto relation = it->second.relation;
    auto refuse = [] { return fail(std::string(kChoiceNotAllowed)); };
    switch (a.choice) {
        case Choice::accept:
        case Choice::decline:
            if (relation != Relation::incoming) return refuse();
            it->second.relation =
                a.choice == Choice::accept ? Relation::friend_ : Relation::declined;
            break;
        case Choice::remove:
            if (relation == Relation::blocked) return refuse();
            list.erase(it);
            break;
        case Choice::block:
            it->second.relation = Relation::blocked;
            break;
        case Choice::unblock:
            if (relation != Relation::blocked) return refuse();
            list.erase(it);
            break;
    }
    VARUNO_CHECK(save_friends(host.paths, list));
    forget_live(*guard, a.id);
    return {};
}

Status set_visibility(SocialHost& host, const action::Visibility& a) {
    auto guard = lock_social_state(host);
    VARUNO_TRY(list, load_friends(host.paths));
    auto it = list.find(a.id);
    if (it == list.end() || it->second.relation != Relation::friend_)
        return fail(std::string(kVisibilityFriendsOnly));
    it->second.visibility = a.value;
    return save_friends(host.paths, list);
}

}  // namespace

Result<SocialView> social_view(SocialHost& host) {
    auto guard = lock_social_state(host);
    expire_sent_invitations(host, *guard);
    VARUNO_TRY(list, load_friends(host.paths));
    SocialView view;
    view.peers.reserve(list.size());
    for (const auto& [id, peer] : list) view.peers.push_back(view_of(host, *guard, id, peer));
    std::sort(view.peers.begin(), view.peers.end(), [](const PeerView& a, const PeerView& b) {
        if (a.name != b.name) return a.name < b.name;  // bytes, as unsigned chars compare
        return a.id.bytes < b.id.bytes;
    });
    view.started = guard->direct.has_value();
    VARUNO_TRY(name, storage::get_setting(host.paths, kNameKey));
    view.name = std::move(name);
    return view;
}

Result<std::string> social_code(SocialHost& host) {
    auto guard = lock_social_state(host);
    return issue_friend_code(host, *guard);
}

Status run_social_action(const std::shared_ptr<SocialHost>& host, const Action& action) {
    return std::visit(
        [&](const auto& a) -> Status {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, action::Start>)
                return start(host, a);
            else if constexpr (std::is_same_v<A, action::Stop>) {
                disable_direct_connection(*host);
                return {};
            } else if constexpr (std::is_same_v<A, action::Request>)
                return request_friend(*host, a);
            else if constexpr (std::is_same_v<A, action::Sync>)
                return sync_peer(*host, a.id);
            else if constexpr (std::is_same_v<A, action::Change>)
                return change_peer(*host, a);
            else if constexpr (std::is_same_v<A, action::Visibility>)
                return set_visibility(*host, a);
            else if constexpr (std::is_same_v<A, action::Invite>)
                return invite_friend(*host, a.id, a.instance);
            else if constexpr (std::is_same_v<A, action::DeclineInvite>)
                return decline_invitation(*host, a.id);
            else if constexpr (std::is_same_v<A, action::Join>)
                return join_world(host, a.id, a.instance);
            else {
                auto guard = lock_social_state(*host);
                cancel_sent_invitation(*guard, a.id);
                cancel_joined_world(*guard, a.id);
                return {};
            }
        },
        action);
}

void close_invitations_of_run(SocialState& state, std::string_view run_id) {
    for (auto it = state.hosted.begin(); it != state.hosted.end();) {
        if (it->second.run_id != run_id) {
            ++it;
            continue;
        }
        if (it->second.stop.has_listeners()) it->second.stop.send(true);
        it = state.hosted.erase(it);
    }
}

}  // namespace varuno::social
