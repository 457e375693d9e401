#pragma once
// The first start of a Forge or NeoForge server: the official installer, verified, run in server
// mode in a working folder of its own inside the server folder; its arguments file and files
// checked, recorded and moved into the server folder without replacing anything. A server that
// has its record is only verified again.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"
#include "java/java_runtime.hpp"
#include "java/probe_cache.hpp"
#include "minecraft/version_json.hpp"
#include "platform/http.hpp"
#include "servers/server_record.hpp"
#include "storage/database.hpp"

namespace varuno::servers::loader_install {

inline constexpr std::chrono::minutes kServerInstallerTimeLimit{30};
inline constexpr std::chrono::seconds kInstallerRequestTimeout{20};
inline constexpr std::size_t kChecksumAnswerLimit = 1024;
inline constexpr std::uint64_t kInstallerJarLimit = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kInstallerEntryLimit = 2ull * 1024 * 1024;
inline constexpr std::uint64_t kServerInstallerLogLimit = 8ull * 1024 * 1024;
inline constexpr std::size_t kCollectDepthLimit = 20;
inline constexpr std::size_t kCollectCountLimit = 4096;
inline constexpr std::string_view kInstallerLogName = "installer.log";
inline constexpr std::string_view kConsolePrefix = "[설치] ";
inline constexpr std::string_view kInstallPhase = "server_loader_install";

namespace sentence {
inline constexpr std::string_view pin_missing = "서버 로더 버전 누락";
inline constexpr std::string_view libraries_blocked =
    "기존 서버 라이브러리를 덮어쓰지 않았습니다. 설치 기록/파일을 확인하거나 새 테스트 서버에 "
    "설치해 주세요.";
inline constexpr std::string_view not_offered = "선택한 공식 서버 로더 버전이 없습니다.";
inline constexpr std::string_view checksum_size = "설치 체크섬 응답 크기 초과";
inline constexpr std::string_view checksum_format = "공식 설치 SHA-1 형식 오류";
inline constexpr std::string_view checksum_text = "invalid utf-8 sequence in the checksum answer";
inline constexpr std::string_view size_missing = "설치 파일 크기 누락";
inline constexpr std::string_view size_range = "설치 파일 크기 오류";
inline constexpr std::string_view verifying = "공식 서버 설치 파일 검증 중";
inline constexpr std::string_view metadata_size = "로더 설치 메타데이터 크기 초과";
inline constexpr std::string_view game_mismatch =
    "공식 설치 프로그램의 게임 버전이 일치하지 않습니다.";
inline constexpr std::string_view installing =
    "공식 서버 로더 설치 중. 취소는 현재 설치 처리 후 적용됩니다.";
inline constexpr std::string_view start_failed = "공식 서버 설치 프로그램 실행 실패";
inline constexpr std::string_view out_missing = "설치 출력 연결 실패";
inline constexpr std::string_view err_missing = "설치 오류 출력 연결 실패";
inline constexpr std::string_view timed_out =
    "공식 서버 설치 프로그램이 30분 안에 끝나지 않아 설치 프로그램과 그 하위 프로세스를 "
    "중지했습니다. 콘솔과 설치 로그를 확인해 주세요.";
inline constexpr std::string_view install_failed =
    "공식 서버 로더 설치에 실패했습니다. 콘솔과 임시 설치 로그를 확인해 주세요. 종료 코드 {}";
inline constexpr std::string_view collect_limit = "서버 로더 파일 개수/깊이 초과";
inline constexpr std::string_view file_name = "서버 로더 파일명 오류";
inline constexpr std::string_view file_missing = "서버 로더 파일 누락";
inline constexpr std::string_view result_size = "서버 설치 결과 크기 오류";
inline constexpr std::string_view entry_exists = "기존 서버 설치 파일을 덮어쓰지 않았습니다: {}";
inline constexpr std::string_view record_exists = "기존 설치 기록을 덮어쓰지 않았습니다.";
inline constexpr std::string_view commit_failed =
    "설치 결과 반영 실패. 기존 월드/설정을 보존했습니다: {}";
}  // namespace sentence

// The start job an installation reports on and obeys, and the server's console.
struct LoaderJob {
    downloads::JobManager& jobs;
    std::string job_id;
    downloads::JobControl& control;
    java::ProbeCache& probes;
    // One line for the server's console.
    std::function<void(std::string)> console;
    std::chrono::milliseconds time_limit = kServerInstallerTimeLimit;
};

struct LoaderLaunch {
    std::vector<std::string> arguments;  // ending with "nogui"
    std::uint32_t java_major = 0;
};

// The one Java selection for a server or its installer; where none of the major is found, an
// automatic installation on the job when the user allows it.
Result<java::JavaRuntime> select_server_java(const storage::StoragePaths& paths,
                                             const LoaderJob& job, std::uint32_t major,
                                             const std::filesystem::path& server_folder);

// Blocks its thread (requests, the installer, hashing): run it on the blocking pool.
Result<LoaderLaunch> install_server_loader(platform::HttpClient& client,
                                           const storage::StoragePaths& paths, const LoaderJob& job,
                                           const LocalServer& server,
                                           const minecraft::VersionJson& document);

// Moves `entries` from the working folder into the server folder and publishes the record,
// refusing before anything moves when an entry or the record is there already, and moving back
// what moved when a later move or the record fails. `link_file` stands in for link(2) in tests.
Status commit_loader_install(const std::filesystem::path& server_folder,
                             const std::filesystem::path& work_folder,
                             const std::vector<std::string>& entries, std::string_view record,
                             int (*link_file)(const char*, const char*) = nullptr);

}  // namespace varuno::servers::loader_install
