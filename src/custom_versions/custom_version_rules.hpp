#pragma once
// What a version document picked by the user may hold. An imported document may add libraries,
// a main class and launch arguments to an official version, and nothing else: the rules reduce
// it to that small document and refuse the rest, each refusal with its own sentence.
// These rules bound what the document says; they do not make what it runs harmless.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace varuno::custom_versions {

inline constexpr std::size_t kLabelLimit = 80;           // characters
inline constexpr std::size_t kBaseIdLimit = 120;         // bytes
inline constexpr std::size_t kLibraryLimit = 128;        // entries
inline constexpr std::size_t kLibraryNameLimit = 200;    // bytes
inline constexpr std::size_t kMainClassLimit = 200;      // bytes
inline constexpr std::size_t kArgumentEntryLimit = 128;  // entries of one list as given
inline constexpr std::size_t kArgumentStringLimit = 512; // strings of one list after flattening
inline constexpr std::size_t kArgumentBytesLimit = 4096; // bytes of one string
inline constexpr std::uint64_t kDownloadSizeLimit = 2147483648ull;

namespace message {
inline constexpr std::string_view full_document_form = "전체 버전 JSON 형식 오류";
inline constexpr std::string_view full_member_differs = "전체 버전 JSON의 {}는 공식 기본 버전과 같아야 합니다.";
inline constexpr std::string_view legacy_arguments_changed = "구형 게임 인자 변경은 지원하지 않습니다.";
inline constexpr std::string_view official_arguments_form = "공식 실행 인자 형식 오류";
inline constexpr std::string_view full_arguments_missing = "전체 버전의 실행 인자가 누락되었습니다.";
inline constexpr std::string_view official_arguments_kept =
    "공식 기본 실행 인자는 유지하고 뒤에 추가 인자를 넣어 주세요.";
inline constexpr std::string_view no_label = "버전 이름(id)이 없습니다.";
inline constexpr std::string_view bad_label = "버전 이름을 확인해 주세요.";
inline constexpr std::string_view no_base = "공식 Minecraft 버전을 inheritsFrom으로 지정한 JSON을 선택해 주세요.";
inline constexpr std::string_view bad_base = "공식 기본 버전을 확인해 주세요.";
inline constexpr std::string_view member_not_imported =
    "이 JSON의 {} 변경은 아직 가져오지 않습니다. 공식 버전 상속형 JSON을 사용해 주세요.";
inline constexpr std::string_view too_many_libraries = "추가 라이브러리는 128개 이하만 지원합니다.";
inline constexpr std::string_view bad_library = "라이브러리 이름과 형식을 확인해 주세요.";
inline constexpr std::string_view bad_library_downloads = "라이브러리 다운로드 형식을 확인해 주세요.";
inline constexpr std::string_view bad_main_class = "메인 클래스 형식을 확인해 주세요.";
inline constexpr std::string_view arguments_not_array = "실행 인자는 JSON 배열이어야 합니다.";
inline constexpr std::string_view too_many_arguments = "추가 실행 인자가 너무 많습니다.";
inline constexpr std::string_view refused_game_argument = "계정·저장 경로·자동 서버 접속 인자는 가져오지 않습니다.";
inline constexpr std::string_view bad_conditional_argument = "조건부 실행 인자 형식을 확인해 주세요.";
inline constexpr std::string_view argument_not_text = "실행 인자는 문자열이어야 합니다.";
inline constexpr std::string_view argument_value_missing = "실행 인자 값 누락";
inline constexpr std::string_view arguments_too_large = "추가 실행 인자가 너무 크거나 올바르지 않습니다.";
inline constexpr std::string_view bad_library_source = "라이브러리 출처 오류";
inline constexpr std::string_view address_with_credentials = "인증 정보가 붙은 다운로드 주소는 가져올 수 없습니다.";
inline constexpr std::string_view no_library_list = "라이브러리 목록 누락";
inline constexpr std::string_view no_official_downloads = "라이브러리의 공식 다운로드 정보가 없습니다.";
inline constexpr std::string_view no_library_files = "라이브러리 파일 정보가 없습니다.";
inline constexpr std::string_view no_download_url = "다운로드 주소 누락";
inline constexpr std::string_view no_library_path = "라이브러리 경로 누락";
inline constexpr std::string_view no_sha1 = "SHA-1 누락";
inline constexpr std::string_view bad_size_or_sha1 = "파일 크기와 공식 체크섬을 확인해 주세요.";
}  // namespace message

// The game argument names an imported document may not set, compared with the part before "=".
inline constexpr std::string_view kRefusedGameArguments[] = {
    "--gameDir",  "--assetsDir", "--assetIndex",     "--accessToken", "--uuid", "--username",
    "--userType", "--userProperties", "--clientId", "--xuid",        "--server", "--port"};
inline constexpr std::string_view kQuickPlayPrefix = "--quickPlay";

// 1 to 120 bytes of ASCII letters, digits, space, "-", "." and "_", not beginning with "custom-".
bool is_official_version_id(std::string_view id);

// A full document compared with its official base, left with only what it adds, then checked
// as an inheriting one.
Result<minecraft::VersionJson> reduce_full_version_json(minecraft::VersionJson document,
                                                        const minecraft::VersionJson& base);

// The normalised document of an inheriting one: id, inheritsFrom, libraries and, when given,
// mainClass and the game and JVM argument lists.
Result<minecraft::VersionJson> check_custom_version_json(minecraft::VersionJson document);

// Every string an argument list can give, whatever the rules of its conditional entries say.
Result<std::vector<std::string>> flatten_argument_values(const nlohmann::json& entries);

// Gives every library a base address (the official library host when it has none) and checks
// each against the download hosts.
Status check_library_sources(minecraft::VersionJson& document);

// Every download entry of every library on an allowed host, under libraries/, with its SHA-1
// and size.
Status check_library_downloads(const std::filesystem::path& data_root, const minecraft::VersionJson& document);

}  // namespace varuno::custom_versions
