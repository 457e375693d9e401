#pragma once
// The sentences of an HTTP request that failed on the way or was refused by a busy or broken
// server, which a failed job's record carries and the log diagnosis knows.

namespace varuno::platform::network_sentence {

inline constexpr char resolve_failed[] =
    "서버 주소를 찾을 수 없습니다. 인터넷 연결을 확인해 주세요.";
inline constexpr char network_unreachable[] =
    "네트워크에 연결되어 있지 않습니다. 인터넷 연결을 확인해 주세요.";
inline constexpr char connect_failed[] =
    "서버에 연결할 수 없습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.";
inline constexpr char connect_timed_out[] =
    "서버 연결 시간이 초과되었습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.";
inline constexpr char read_timed_out[] =
    "서버 응답 시간이 초과되었습니다. 잠시 후 다시 시도해 주세요.";
inline constexpr char certificate_rejected[] = "서버 인증서를 확인할 수 없어 연결을 중단했습니다.";
inline constexpr char tls_failed[] =
    "서버와 보안 연결을 맺지 못했습니다. 잠시 후 다시 시도해 주세요.";
inline constexpr char connection_lost[] =
    "서버와의 연결이 끊어졌습니다. 잠시 후 다시 시도해 주세요.";

// The starts of the sentences that go on with the HTTP status or curl's error number.
inline constexpr char server_trouble[] = "서버에 문제가 있어 요청을 처리하지 못했습니다";
inline constexpr char too_many_requests[] = "요청이 너무 많아 서버가 잠시 거절했습니다";
inline constexpr char request_failed[] = "네트워크 요청에 실패했습니다";

}  // namespace varuno::platform::network_sentence
