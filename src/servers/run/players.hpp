#pragma once
// A server's players: its four list files read (the launcher never writes them), the running
// server's answer to "list", and the console commands that change the lists.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"

namespace varuno::servers {

inline constexpr std::size_t kPlayerFileLimit = 1024 * 1024;
inline constexpr std::size_t kPlayerEntriesLimit = 5000;
inline constexpr std::size_t kReasonChars = 400;
inline constexpr std::size_t kCommandReasonChars = 120;

namespace sentence {
inline constexpr std::string_view player_file_size = "플레이어 관리 파일이 너무 큽니다: ";
inline constexpr std::string_view player_file_unreadable =
    " 파일을 읽을 수 없습니다. 원본은 변경하지 않았습니다.";
inline constexpr std::string_view player_entries = "플레이어 관리 항목이 너무 많습니다: ";
inline constexpr std::string_view player_uuid = "의 계정 ID를 확인해 주세요.";
inline constexpr std::string_view player_name = "의 플레이어 이름을 확인해 주세요.";
inline constexpr std::string_view ip_file_size = "IP 차단 파일이 너무 큽니다.";
inline constexpr std::string_view ip_file_unreadable =
    "IP 차단 목록을 읽을 수 없습니다. 원본은 보존했습니다.";
inline constexpr std::string_view ip_entries = "IP 차단 목록이 너무 큽니다.";
inline constexpr std::string_view ip_format = "차단 목록 IP 형식 오류";
inline constexpr std::string_view player_confirm =
    "대상과 변경 내용을 확인하고 명령 전송에 동의해 주세요.";
inline constexpr std::string_view player_ip = "포트/범위 없는 정확한 IP 주소를 입력해 주세요.";
inline constexpr std::string_view player_name_rule =
    "플레이어 이름은 영문·숫자·밑줄 1~16자로 입력해 주세요.";
inline constexpr std::string_view player_reason =
    "차단 사유는 줄바꿈 없이 120자 이내로 입력해 주세요.";
inline constexpr std::string_view online_not_running =
    "서버가 접속 가능한 상태가 되면 접속자를 확인할 수 있습니다.";
inline constexpr std::string_view online_send_failed = "접속자 조회 명령을 전송하지 못했습니다: ";
inline constexpr std::string_view online_no_answer =
    "접속자 응답을 확인하지 못했습니다. 접속자가 0명이라는 뜻은 아닙니다. 콘솔을 확인하고 다시 "
    "조회해 주세요.";
inline constexpr std::string_view manage_not_running =
    "서버가 접속 가능한 상태일 때 플레이어를 관리할 수 있습니다.";
}  // namespace sentence

struct Member {
    std::string uuid;
    std::string name;
    std::optional<std::string> reason;

    bool operator==(const Member&) const = default;
    static constexpr std::string_view record_name = "Member";
    static constexpr auto fields() {
        return std::make_tuple(record::field("uuid", &Member::uuid),
                               record::field("name", &Member::name),
                               record::field("reason", &Member::reason));
    }
};

struct IpMember {
    std::string ip;
    std::optional<std::string> reason;

    bool operator==(const IpMember&) const = default;
    static constexpr std::string_view record_name = "IpMember";
    static constexpr auto fields() {
        return std::make_tuple(record::field("ip", &IpMember::ip),
                               record::field("reason", &IpMember::reason));
    }
};

struct ServerPlayers {
    std::optional<std::vector<std::string>> online;
    std::optional<std::string> online_notice;
    std::vector<Member> operators;
    std::vector<Member> whitelist;
    std::vector<Member> banned;
    std::vector<IpMember> banned_ips;

    static constexpr std::string_view record_name = "ServerPlayers";
    static constexpr auto fields() {
        return std::make_tuple(record::field("online", &ServerPlayers::online),
                               record::field("online_notice", &ServerPlayers::online_notice),
                               record::field("operators", &ServerPlayers::operators),
                               record::field("whitelist", &ServerPlayers::whitelist),
                               record::field("banned", &ServerPlayers::banned),
                               record::field("banned_ips", &ServerPlayers::banned_ips));
    }
};

// The four list files of a server folder; a missing file is an empty list, and the first file
// that breaks a rule fails the whole read. Reads files: run it on the blocking pool.
Result<ServerPlayers> read_player_files(const std::filesystem::path& server_folder);

// The names of one console line that answers "list" completely; none otherwise.
std::optional<std::vector<std::string>> parse_online_reply(std::string_view line);

// The console command of one player action ("grant_op", "revoke_op", "whitelist_add",
// "whitelist_remove", "ban", "pardon", "ban_ip", "pardon_ip").
Result<std::string> player_command(std::string_view action, std::string_view name,
                                   std::string_view reason, bool confirmed);

}  // namespace varuno::servers
