#pragma once
// What this PC alone can tell of a server's address: a test bind of its port, a TCP probe with a
// one-second deadline, and the diagnosis record the connection check answers with.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"

namespace varuno::servers {

inline constexpr std::chrono::seconds kProbeDeadline{1};

namespace sentence {
inline constexpr std::string_view firewall_unsupported =
    "이 플랫폼의 방화벽 프로필 조회는 아직 지원하지 않습니다.";
inline constexpr std::string_view same_pc_only =
    "이 결과는 같은 PC에서 확인한 연결 정보입니다. Java별 허용 규칙과 인터넷에서 들어오는 접속 "
    "성공을 증명하지 않습니다.";
inline constexpr std::string_view offline_notice =
    "오프라인 테스트 서버는 신뢰하는 LAN에서만 사용하세요. 외부 공개 전에 정상 인증을 사용하도록 "
    "변경해야 합니다.";
}  // namespace sentence

enum class BindTest { bound, in_use, address_gone, other };

// Opens a TCP listener on the address and closes it at once.
BindTest test_bind(const std::string& ip, std::uint16_t port);

// Whether a TCP connection to the address is established within the deadline.
bool probe_tcp(const std::string& ip, std::uint16_t port,
               std::chrono::milliseconds deadline = kProbeDeadline);

// "loopback", "lan" or "stale" for a bind address and this PC's listed addresses.
std::string address_scope(std::string_view bind_ip, const std::vector<std::string>& listed);

struct FirewallProfile {
    std::string name;
    std::optional<bool> enabled;
    std::string inbound;

    static constexpr std::string_view record_name = "FirewallProfile";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &FirewallProfile::name),
                               record::field("enabled", &FirewallProfile::enabled),
                               record::field("inbound", &FirewallProfile::inbound));
    }
};

struct ConnectionDiagnosis {
    std::string checked_at;
    std::string address;
    std::string scope;
    std::string port_state;
    std::optional<bool> tcp_responding;
    bool launcher_running = false;
    std::vector<FirewallProfile> profiles;
    std::vector<std::string> gateways;
    std::vector<std::string> notices;
    bool external_verified = false;

    static constexpr std::string_view record_name = "ConnectionDiagnosis";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("checked_at", &ConnectionDiagnosis::checked_at),
            record::field("address", &ConnectionDiagnosis::address),
            record::field("scope", &ConnectionDiagnosis::scope),
            record::field("port_state", &ConnectionDiagnosis::port_state),
            record::field("tcp_responding", &ConnectionDiagnosis::tcp_responding),
            record::field("launcher_running", &ConnectionDiagnosis::launcher_running),
            record::field("profiles", &ConnectionDiagnosis::profiles),
            record::field("gateways", &ConnectionDiagnosis::gateways),
            record::field("notices", &ConnectionDiagnosis::notices),
            record::field("external_verified", &ConnectionDiagnosis::external_verified));
    }
};

}  // namespace varuno::servers
