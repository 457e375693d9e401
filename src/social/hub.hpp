#pragma once
// The friends hub: the picture the friends screen reads, this launcher's friend code, and every
// action the screen sends. Each call holds the social state's lock only for in-memory work and
// the settings store, never across an exchange with a friend.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "social/action.hpp"
#include "social/state.hpp"

namespace varuno::social {

// A live peer counts for this long after its last status answer.
inline constexpr auto kLiveFor = std::chrono::seconds(25);

inline constexpr std::string_view kOwnCode = "내 친구 코드를 추가할 수 없습니다.";
inline constexpr std::string_view kUnblockFirst = "먼저 이 친구의 차단을 풀어 주세요.";
inline constexpr std::string_view kFriendsFull = "친구 목록이 가득 찼습니다.";
inline constexpr std::string_view kNotRecorded =
    "친구가 요청을 받지 못했습니다. 상대에게 새 친구 코드를 요청해 주세요.";
inline constexpr std::string_view kDirectEnded = "친구 직접 연결이 종료되었습니다.";
inline constexpr std::string_view kBlockedMeanwhile = "차단된 친구의 요청은 저장하지 않았습니다.";
inline constexpr std::string_view kPickSyncPeer = "연결 상태를 확인할 친구를 선택해 주세요.";
inline constexpr std::string_view kBadOfferGame = "친구 초대의 게임 정보를 확인할 수 없습니다.";
inline constexpr std::string_view kPeerNotListed = "친구 목록에서 상대를 찾을 수 없습니다.";
inline constexpr std::string_view kChoiceNotAllowed =
    "현재 친구 요청 상태에서 사용할 수 없는 동작입니다.";
inline constexpr std::string_view kVisibilityFriendsOnly =
    "수락한 친구만 공개 범위를 설정할 수 있습니다.";

struct PeerView {
    NodeId id;
    std::string name;
    Relation relation = Relation::outgoing;
    Visibility visibility = Visibility::hidden;
    std::optional<Presence> presence;
    std::optional<bool> reachable;  // true or none, never false
    std::optional<std::uint64_t> rtt_ms;
    std::optional<Game> invite;
    bool sent_invite = false;
    bool connected = false;
    std::optional<SocketAddress> joining_address;
    std::optional<std::string> joining_instance;

    static constexpr std::string_view record_name = "PeerView";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("id", &PeerView::id), record::field("name", &PeerView::name),
            record::field("relation", &PeerView::relation),
            record::field("visibility", &PeerView::visibility),
            record::field("presence", &PeerView::presence),
            record::field("reachable", &PeerView::reachable),
            record::field("rtt_ms", &PeerView::rtt_ms), record::field("invite", &PeerView::invite),
            record::field("sent_invite", &PeerView::sent_invite),
            record::field("connected", &PeerView::connected),
            record::field("joining_address", &PeerView::joining_address),
            record::field("joining_instance", &PeerView::joining_instance));
    }
};

struct SocialView {
    bool started = false;
    std::string name;
    std::vector<PeerView> peers;

    static constexpr std::string_view record_name = "SocialView";
    static constexpr auto fields() {
        return std::make_tuple(record::field("started", &SocialView::started),
                               record::field("name", &SocialView::name),
                               record::field("peers", &SocialView::peers));
    }
};

// Drops the invitations that can no longer be joined, then joins the list with the live state.
Result<SocialView> social_view(SocialHost& host);
// A new friend code; only the newest one can be used.
Result<std::string> social_code(SocialHost& host);
// Runs one action of the friends screen (the caller has applied the launcher's guards).
Status run_social_action(const std::shared_ptr<SocialHost>& host, const Action& action);

// Withdraws every invitation made from a game run; the caller holds the lock.
void close_invitations_of_run(SocialState& state, std::string_view run_id);

}  // namespace varuno::social
