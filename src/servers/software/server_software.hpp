#pragma once
// What a dedicated server runs: for the record's kind and pinned build, the files that must be
// in place before the process starts, the Java arguments after the memory options and the Java
// release. The pinned build is confirmed again with the official service of its kind; nothing
// here downloads the plan's files or starts the server.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "downloads/hosts.hpp"
#include "downloads/job_control.hpp"
#include "minecraft/version_json.hpp"
#include "platform/http.hpp"
#include "servers/loader_install/install_server.hpp"
#include "servers/server_record.hpp"
#include "storage/database.hpp"

namespace varuno::servers {

inline constexpr std::uint64_t kPurpurFileLimit = 512ull * 1024 * 1024;
inline constexpr std::uint64_t kFabricLibraryLimit = 64ull * 1024 * 1024;

namespace sentence {
inline constexpr std::string_view stored_software = "저장된 서버 종류나 빌드를 확인해 주세요.";
inline constexpr std::string_view server_file_name = "서버 파일 이름 오류";
inline constexpr std::string_view paper_build = "Paper 빌드를 선택해 주세요.";
inline constexpr std::string_view paper_build_gone =
    "선택한 Paper 안정 빌드를 현재 공식 목록에서 확인할 수 없습니다. 서버 설정과 배포 상태를 "
    "확인해 주세요.";
inline constexpr std::string_view purpur_build = "Purpur 빌드를 선택해 주세요.";
inline constexpr std::string_view purpur_size_missing = "Purpur 파일 크기 누락";
inline constexpr std::string_view purpur_size = "Purpur 파일 크기 오류";
inline constexpr std::string_view fabric_library_size = "Fabric 라이브러리 크기 오류";
inline constexpr std::string_view class_path_separator =
    "서버 데이터 경로에 클래스 경로 구분자(:)를 사용할 수 없습니다.";
inline constexpr std::string_view jar_registration = "서버 JAR 등록 누락";
inline constexpr std::string_view copied_jar_changed =
    "서버에 복사한 JAR이 변경되었습니다. 원본을 보존했습니다.";
inline constexpr std::string_view stored_jar_size = "가져온 서버 JAR 크기가 변경되었습니다.";
inline constexpr std::string_view stored_jar_changed =
    "가져온 서버 JAR이 없거나 변경되었습니다. 다시 가져와 주세요.";
}  // namespace sentence

struct ServerLaunchPlan {
    std::vector<downloads::DownloadItem> files;
    std::vector<std::string> arguments;
    std::uint32_t java_major = 0;
};

// What the plan is made with: the shared client, the data root and the start job's control. A
// Forge or NeoForge server also needs its start job, which its installer reports on.
struct SoftwareSetting {
    platform::HttpClient& client;
    const storage::StoragePaths& paths;
    const downloads::JobControl* control = nullptr;
    const loader_install::LoaderJob* loader_job = nullptr;
};

// `document` is the official version document of the server's game version.
Result<ServerLaunchPlan> prepare_server_software(const SoftwareSetting& setting,
                                                 const LocalServer& server,
                                                 const minecraft::VersionJson& document);

}  // namespace varuno::servers
