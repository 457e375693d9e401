#pragma once
// The version documents of an official installation, read under strict limits: the name rule of
// its version ids, the bounded JSON reader, the inheritance chain merged into one document, and
// the check of the launch configuration that document carries.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varuno::official_import {

inline constexpr std::size_t kImportJsonLimit = 8 * 1024 * 1024;
inline constexpr std::size_t kChainLimit = 16;         // documents of one chain
inline constexpr std::size_t kVersionNameLimit = 120;  // bytes
inline constexpr std::size_t kMainClassLimit = 200;    // bytes
inline constexpr std::size_t kArgumentLimit = 1024;    // game and JVM together

namespace sentence {
inline constexpr std::string_view bad_version_name = "올바르지 않은 설치 버전 이름입니다.";
inline constexpr std::string_view link_refused = "링크·연결 폴더는 가져오지 않습니다.";
inline constexpr std::string_view no_json_file = "JSON 파일을 찾을 수 없습니다.";
inline constexpr std::string_view json_too_large = "설치 구성 JSON이 너무 큽니다.";
inline constexpr std::string_view json_unreadable = "설치 구성 JSON을 읽지 못했습니다.";
inline constexpr std::string_view chain_cycle = "상속 버전이 순환하거나 16단계를 넘습니다.";
inline constexpr std::string_view version_missing =
    "버전 파일이 없습니다. 공식 런처에서 이 설치 구성을 먼저 설치해 주세요.";
// The document's path under the folder, then the reader's sentence.
inline constexpr std::string_view version_unreadable = "'{}' 버전 파일을 읽을 수 없습니다. {}";
inline constexpr std::string_view id_differs = "버전 폴더와 JSON의 이름이 다릅니다.";
inline constexpr std::string_view no_main_class = "실행할 메인 클래스가 없습니다.";
inline constexpr std::string_view bad_main_class = "메인 클래스 형식이 올바르지 않습니다.";
inline constexpr std::string_view no_arguments = "실행 인자가 없습니다.";
inline constexpr std::string_view too_many_arguments = "실행 인자가 너무 많습니다.";
}  // namespace sentence

// One JSON file read from an official folder, with the SHA-256 of its bytes as read.
struct SourceFile {
    std::filesystem::path path;
    std::string sha256;
};

struct ResolvedVersion {
    std::string base;     // the root of the chain: the plain game version
    nlohmann::json json;  // the whole chain merged
    std::string jar;      // the version whose client jar the installation uses
};

struct ImportJson {
    nlohmann::json document;
    std::string sha256;
};

// 1 to 120 bytes of ASCII letters, digits, space, "-", "." and "_", neither "." nor "..".
bool is_import_version_name(std::string_view id);
Status check_import_version_name(std::string_view id);

// versions/<id>/<id>.json under `folder`, the id checked first.
Result<std::filesystem::path> version_json_path(const std::filesystem::path& folder,
                                                std::string_view id);

// One regular file, not a link, at most 8 MiB; the parsed document and the digest of its bytes.
// A failure of the system is a sentence naming the file.
Result<ImportJson> read_import_json(const std::filesystem::path& path);

// Reads the document of one version at its path; a scan answers from what it already read.
using ImportJsonReader = std::function<Result<ImportJson>(const std::filesystem::path& path)>;

// Follows `inheritsFrom` from `id`, appending every document read to `sources`, child first.
// Documents are read with `read` when given, else with read_import_json.
Result<ResolvedVersion> resolve_import_version_chain(const std::filesystem::path& root,
                                                     const std::string& id,
                                                     std::set<std::string>& visited,
                                                     std::vector<SourceFile>& sources,
                                                     const ImportJsonReader& read = {});

// The main class and the launch arguments of a merged document; on success the arguments are
// rewritten as plain {game, jvm} lists.
Status validate_import_arguments(nlohmann::json& document);

}  // namespace varuno::official_import
