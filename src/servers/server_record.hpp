#pragma once
// A dedicated server is one record and one folder: the record `LocalServer` (a row of the
// `servers` table), the definition `ServerInput` the user submits, the one rule set every
// creation, settings save and backup restore applies to it, and the folder servers/<id>.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "platform/network_interfaces.hpp"
#include "storage/database.hpp"

namespace varuno::servers {

inline constexpr std::string_view kServersFolder = "servers";
inline constexpr std::string_view kDefaultSoftware = "vanilla";
inline constexpr std::string_view kLoopbackAddress = "127.0.0.1";
inline constexpr std::string_view kLoopbackLabel = "이 PC에서만 테스트";
inline constexpr std::size_t kNameLimit = 80;  // characters, not bytes
inline constexpr std::uint16_t kLowestPort = 1024;
inline constexpr std::uint32_t kMemoryLowestMb = 512;
inline constexpr std::uint32_t kMemoryHighestMb = 32768;
inline constexpr std::uint32_t kPlayersHighest = 32;

namespace sentence {
inline constexpr std::string_view software = "지원하는 서버 종류와 공식 빌드를 선택해 주세요.";
inline constexpr std::string_view fabric_loader = "Fabric Loader를 선택해 주세요.";
inline constexpr std::string_view modded_loader = "서버 로더를 선택해 주세요.";
inline constexpr std::string_view custom_jar = "서버 JAR을 가져와 주세요.";
inline constexpr std::string_view eula = "Minecraft EULA에 직접 동의해야 서버를 만들 수 있습니다.";
inline constexpr std::string_view offline = "오프라인 LAN 테스트 안내에 동의해 주세요.";
inline constexpr std::string_view ipv4 = "올바른 IPv4 주소를 선택해 주세요.";
inline constexpr std::string_view private_range =
    "LAN 테스트 서버는 이 PC 또는 사설 IPv4 주소에만 열 수 있습니다.";
inline constexpr std::string_view this_pc = "현재 PC의 네트워크 주소를 선택해 주세요.";
inline constexpr std::string_view limits = "서버 이름·포트·메모리·인원 설정을 확인해 주세요.";
inline constexpr std::string_view game_version = "공식 Minecraft 버전을 입력해 주세요.";
}  // namespace sentence

std::string default_server_software();

// The stored record; written with its eleven members in this order and no white space.
struct LocalServer {
    std::string software = default_server_software();
    std::optional<std::string> software_version;
    std::string id;
    std::string name;
    std::string version;
    std::string bind_ip;
    std::uint16_t port = 0;
    std::uint32_t memory_mb = 0;
    std::uint32_t max_players = 0;
    bool offline_mode = false;
    std::string eula_accepted_at;

    bool operator==(const LocalServer&) const = default;

    static constexpr std::string_view record_name = "LocalServer";
    static constexpr auto fields() {
        return std::make_tuple(record::defaulted("software", &LocalServer::software),
                               record::field("software_version", &LocalServer::software_version),
                               record::field("id", &LocalServer::id),
                               record::field("name", &LocalServer::name),
                               record::field("version", &LocalServer::version),
                               record::field("bind_ip", &LocalServer::bind_ip),
                               record::field("port", &LocalServer::port),
                               record::field("memory_mb", &LocalServer::memory_mb),
                               record::field("max_players", &LocalServer::max_players),
                               record::field("offline_mode", &LocalServer::offline_mode),
                               record::field("eula_accepted_at", &LocalServer::eula_accepted_at));
    }
};

// A server definition as the user submits it (an object, or an array in member order).
struct ServerInput {
    std::string software = default_server_software();
    std::optional<std::string> software_version;
    std::string name;
    std::string version;
    std::string bind_ip;
    std::uint16_t port = 0;
    std::uint32_t memory_mb = 0;
    std::uint32_t max_players = 0;
    bool offline_mode = false;
    bool offline_accepted = false;
    bool eula_accepted = false;

    static constexpr std::string_view record_name = "ServerInput";
    static constexpr auto fields() {
        return std::make_tuple(record::defaulted("software", &ServerInput::software),
                               record::field("software_version", &ServerInput::software_version),
                               record::field("name", &ServerInput::name),
                               record::field("version", &ServerInput::version),
                               record::field("bind_ip", &ServerInput::bind_ip),
                               record::field("port", &ServerInput::port),
                               record::field("memory_mb", &ServerInput::memory_mb),
                               record::field("max_players", &ServerInput::max_players),
                               record::field("offline_mode", &ServerInput::offline_mode),
                               record::field("offline_accepted", &ServerInput::offline_accepted),
                               record::field("eula_accepted", &ServerInput::eula_accepted));
    }
};

// An address of this PC a server may listen on.
struct LanAddress {
    std::string name;
    std::string ip;

    bool operator==(const LanAddress&) const = default;

    static constexpr std::string_view record_name = "LanAddress";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &LanAddress::name),
                               record::field("ip", &LanAddress::ip));
    }
};

// The journal of a settings save in flight: both records and both texts of server.properties.
struct Pending {
    LocalServer before;
    LocalServer after;
    std::string original;
    std::string replacement;

    static constexpr std::string_view record_name = "Pending";
    static constexpr auto fields() {
        return std::make_tuple(record::field("before", &Pending::before),
                               record::field("after", &Pending::after),
                               record::field("original", &Pending::original),
                               record::field("replacement", &Pending::replacement));
    }
};

// The managed-server marker of a kind; empty for "vanilla" (and for unknown kinds).
std::string_view marker_file_name(std::string_view software);

// The loopback entry first, then every private IPv4 address of the interfaces in their order,
// each address once (named after the first interface that has it).
std::vector<LanAddress> lan_addresses(std::span<const platform::InterfaceAddress> interfaces);

// Whether the text is a dotted IPv4 address in a private range (10/8, 172.16/12, 192.168/16);
// `with_loopback` admits 127/8 as well.
bool is_private_ipv4(std::string_view text, bool with_loopback);

// The first rule the definition breaks, checked in a fixed order; `addresses` are this PC's
// (lan_addresses).
Status validate_server_input(const ServerInput& input, std::span<const LanAddress> addresses);

// servers/<id> under the data root; the id must read as a UUID and is joined as given. Nothing
// is created.
Result<std::filesystem::path> server_dir(const storage::StoragePaths& paths, std::string_view id);

}  // namespace varuno::servers
