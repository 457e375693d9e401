#pragma once
// World invitations and joining: the host finds its running game's LAN world, a friend checks
// the invitation and joins it through a local listener, and every game connection is relayed
// over a QUIC connection of its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/files.hpp"
#include "quic/endpoint.hpp"
#include "social/state.hpp"

namespace varuno::social {

inline constexpr auto kInviteLifetime = std::chrono::seconds(300);
inline constexpr auto kWorldCheckPeriod = std::chrono::seconds(12);
inline constexpr std::size_t kLogTail = 1024 * 1024;
inline constexpr std::size_t kRelayBuffer = 8 * 1024;
inline constexpr std::string_view kLanMarker = "]: Started serving on ";

inline constexpr std::string_view kNotRunning =
    "먼저 이 런처에서 인스턴스를 실행하고 싱글플레이 월드를 LAN에 공개해 주세요.";
inline constexpr std::string_view kRunningTwice =
    "같은 인스턴스로 실행한 게임이 여러 개입니다. 호스트 월드 한 개만 남겨 주세요.";
inline constexpr std::string_view kLogUnopened = "실행 중인 게임 로그를 열 수 없습니다.";
inline constexpr std::string_view kNoLanPort =
    "LAN에 공개한 월드의 포트를 로그에서 찾지 못했습니다. 게임에서 LAN 공개를 확인해 주세요.";
inline constexpr std::string_view kHostGameEnded = "호스트 Minecraft가 종료되었습니다.";
inline constexpr std::string_view kInviteFriendsOnly = "수락한 친구만 초대할 수 있습니다.";
inline constexpr std::string_view kWorldEnded = "Minecraft 월드가 종료되었습니다.";
inline constexpr std::string_view kFriendNotFound = "친구를 찾을 수 없습니다.";
inline constexpr std::string_view kNoCheckedInvite = "확인한 초대가 없습니다.";
inline constexpr std::string_view kDeclineNotSent = "초대 거절을 보내지 못했습니다.";
inline constexpr std::string_view kJoinFriendsOnly = "수락한 친구의 초대만 참가할 수 있습니다.";
inline constexpr std::string_view kNoInvite = "초대가 없습니다. 친구 상태를 다시 확인해 주세요.";
inline constexpr std::string_view kGameMismatch =
    "호스트와 같은 Minecraft 버전·로더·로더 버전의 인스턴스를 선택해 주세요.";
inline constexpr std::string_view kHostWorldClosed =
    "호스트의 Minecraft LAN 월드가 열려 있지 않습니다.";
inline constexpr std::string_view kInviteGone = "초대가 만료되었거나 취소되었습니다.";
inline constexpr std::string_view kFriendConnectionEnded = "친구 연결이 종료되었습니다.";

std::optional<processes::RunMatch> game_process(const SocialHost& host, const std::string& run);
// The platform's check of the hosting process, run off the caller's thread: where it serves
// the world.
Result<SocketAddress> check_lan_host(const SocialHost& host, const processes::RunMatch& game,
                                     std::uint16_t port);

// The port of the first line announcing a LAN world (1024 and above).
std::optional<std::uint16_t> find_lan_port(std::string_view text);

struct LanWorld {
    std::string run_id;
    std::uint16_t port = 0;
};
// The one running game of the instance and the port its log announces, checked as hosted here.
Result<LanWorld> locate_lan_world(SocialHost& host, std::string_view instance_id);

Status invite_friend(SocialHost& host, const NodeId& id, const std::string& instance_id);
Status decline_invitation(SocialHost& host, const NodeId& id);
Status join_world(const std::shared_ptr<SocialHost>& host, const NodeId& id,
                  const std::string& instance_id);

// Bytes both ways between a TCP connection and a QUIC stream until both have ended or one side
// fails; an end of data on one side is passed on as an end of data.
Status relay_streams(int tcp, quic::Stream& stream);

// The host's side of one relayed game connection: relays until the invitation is withdrawn or
// the relay ends.
void run_host_relay(const StopSignal::Receiver& stop, int tcp, quic::Stream& stream,
                    quic::Connection& connection);
// A TCP connection to the world within the exchange limit, or none.
std::optional<platform::UniqueFd> connect_world(const SocketAddress& world);

}  // namespace varuno::social
