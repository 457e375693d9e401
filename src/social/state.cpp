#include "social/state.hpp"

namespace varuno::social {

SocialGuard lock_social_state(SocialHost& host) {
    return SocialGuard(host, host.lock->acquire());
}

namespace {
template <class Map>
void cancel_entry(Map& map, const NodeId& id) {
    auto it = map.find(id);
    if (it == map.end()) return;
    if (it->second.stop.has_listeners()) it->second.stop.send(true);
    map.erase(it);
}
}  // namespace

void cancel_sent_invitation(SocialState& state, const NodeId& id) {
    cancel_entry(state.hosted, id);
}
void cancel_joined_world(SocialState& state, const NodeId& id) {
    cancel_entry(state.joined, id);
}

Result<Address> own_address(const SocialHost& host, const DirectConnection& direct) {
    auto bound = direct.endpoint->local_addresses();
    std::vector<SocketAddress> known;
    if (host.interfaces) {
        for (const auto& ip : host.interfaces()) {
            for (const auto& local : bound)
                if (local.address().is_v4() == ip.is_v4()) known.emplace_back(ip, local.port());
        }
    }
    NodeId id;
    id.bytes = direct.endpoint->id();
    return own_address(direct.advertised, id, known, bound);
}

Result<std::string> issue_friend_code(const SocialHost& host, SocialState& state) {
    if (!state.direct) return fail(std::string(kDirectOff));
    VARUNO_TRY(address, own_address(host, *state.direct));
    Code code{std::move(address), Token::random()};
    state.direct->code = CodeToken{code.token, host.now() + kCodeLifetime};
    return friend_code_text(code);
}

}  // namespace varuno::social
