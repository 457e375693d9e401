#pragma once
// Starting, commanding and restarting dedicated servers with Core: the start job and its task,
// console commands and the save-and-restart. Every body that takes the change lock waits for it
// on the blocking pool, never on a runtime worker.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "servers/run/connection.hpp"
#include "servers/registry.hpp"
#include "servers/run/players.hpp"

namespace varuno::app {

class Core;

inline constexpr std::chrono::seconds kRestartStopWait{120};
inline constexpr std::chrono::milliseconds kRestartPoll{100};
inline constexpr std::chrono::seconds kOnlineAnswerWait{5};

// Reached between the start of the server process and its completed run marker.
inline constexpr std::string_view kServerSpawnedStep = "server-spawned";

namespace sentence {
inline constexpr std::string_view server_restarting = "서버를 저장하고 다시 시작하는 중입니다.";
inline constexpr std::string_view server_not_found = "서버를 찾을 수 없습니다.";
inline constexpr std::string_view server_already_running =
    "이 서버는 이미 실행 중이거나 준비 중입니다.";
inline constexpr std::string_view server_port_unavailable =
    "{} 포트를 사용할 수 없습니다. 다른 포트를 선택해 주세요.";
inline constexpr std::string_view server_address_gone =
    "{} 주소가 이 PC에 없습니다. 서버 설정에서 이 PC의 주소를 다시 선택해 주세요.";
inline constexpr std::string_view server_start_failed = "서버 프로세스를 시작할 수 없습니다.";
inline constexpr std::string_view server_marker_failed =
    "서버 실행 기록을 저장하지 못해 서버를 시작하지 않았습니다. 저장 공간을 확인해 주세요.";
inline constexpr std::string_view server_stdin_missing = "서버 콘솔 연결 실패";
inline constexpr std::string_view server_stdout_missing = "서버 출력 연결 실패";
inline constexpr std::string_view server_stderr_missing = "서버 오류 출력 연결 실패";
inline constexpr std::string_view server_preparing = "서버 버전 정보 확인 중";
inline constexpr std::string_view server_downloading = "공식 서버 파일 다운로드 중";
inline constexpr std::string_view server_offline_start =
    "[Varuno] 공식 서버에 연결할 수 없어 저장된 버전 정보로 업데이트 확인 없이 시작합니다.";
inline constexpr std::string_view server_process_started =
    "서버 프로세스 시작됨. 월드를 준비하는 중입니다.";
inline constexpr std::string_view restart_waiting =
    "[Varuno] 월드 저장과 정상 종료를 기다린 뒤 서버를 다시 시작합니다.";
inline constexpr std::string_view restart_unconfirmed =
    "[Varuno] 정상 종료를 확인하지 못해 다시 시작하지 않았습니다. 콘솔을 확인해 주세요.";
inline constexpr std::string_view restart_timed_out =
    "[Varuno] 저장·종료 대기 시간이 지나 재시작을 취소했습니다. 서버를 강제 종료하지 않았습니다.";
inline constexpr std::string_view restart_failed = "[Varuno] 다시 시작하지 못했습니다: ";
}  // namespace sentence

// The start of a server under the change lock and the data guard: its job id.
Result<std::string> start_server(const std::shared_ptr<Core>& core, std::string_view id);
// The start itself, for callers that hold the change lock and passed the data guard.
Result<std::string> start_server_body(const std::shared_ptr<Core>& core, std::string_view id);

// The server registry of a launcher that may have closed, held with it; none once it has.
std::shared_ptr<servers::ServerRegistry> server_registry_of(const std::weak_ptr<Core>& weak);

// Sends "stop", then starts the server again once it has stopped, within `wait`.
Status restart_server(const std::shared_ptr<Core>& core, std::string_view id,
                      std::chrono::milliseconds wait = kRestartStopWait);

// The server's four lists and, when asked, who is online by its answer to "list".
Result<servers::ServerPlayers> server_players(const std::shared_ptr<Core>& core,
                                              std::string_view id, bool query_online,
                                              std::chrono::milliseconds wait = kOnlineAnswerWait);
// One player change sent as the server's own console command, while it is running.
Status manage_server_player(const std::shared_ptr<Core>& core, std::string_view id,
                            std::string_view action, std::string_view name, std::string_view reason,
                            bool confirmed);

// Servers this launcher started before it was killed, found running again by their markers and
// validated by pid and start time: "starting" without a console until their own log shows them
// ready; "stop" sends them SIGTERM.
void adopt_live_servers(const std::shared_ptr<Core>& core);

// What this PC can tell of the server's address and port; changes nothing.
Result<servers::ConnectionDiagnosis> diagnose_server_connection(const std::shared_ptr<Core>& core,
                                                                std::string_view id);

}  // namespace varuno::app
