#pragma once
// The official builds a server software offers for one game version: Paper and Purpur build
// numbers, Fabric Loader releases and Forge or NeoForge versions. Each list is asked for afresh,
// bounded in size and time, and refused whole when one entry is wrong.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "platform/http.hpp"

namespace varuno::servers {

inline constexpr std::string_view kPaperServiceBase = "https://fill.papermc.io";
inline constexpr std::string_view kPaperFileBase = "https://fill-data.papermc.io";
inline constexpr std::string_view kPurpurServiceBase = "https://api.purpurmc.org";

inline constexpr std::size_t kGameVersionTextLimit = 80;
inline constexpr std::size_t kPaperListLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kPurpurListLimit = 1024 * 1024;
inline constexpr std::size_t kFabricServerListLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kPurpurBuildsLimit = 2000;
inline constexpr std::uint64_t kPaperFileLimit = 512ull * 1024 * 1024;
inline constexpr std::chrono::seconds kPaperListTimeout{15};
inline constexpr std::chrono::seconds kPurpurListTimeout{15};
inline constexpr std::chrono::seconds kFabricListTimeout{20};

namespace sentence {
inline constexpr std::string_view game_version_text = "Minecraft 버전을 확인해 주세요.";
inline constexpr std::string_view paper_list_format = "Paper 빌드 목록 형식을 확인할 수 없습니다.";
inline constexpr std::string_view paper_build_number = "Paper 빌드 번호 오류";
inline constexpr std::string_view paper_sha256_missing = "Paper SHA-256 누락";
inline constexpr std::string_view paper_sha256_format = "Paper SHA-256 형식 오류";
inline constexpr std::string_view paper_address =
    "공식 Paper 파일 주소와 빌드가 일치하지 않습니다.";
inline constexpr std::string_view paper_size = "Paper 파일 크기 오류";
inline constexpr std::string_view paper_repeated = "중복된 Paper 빌드 번호입니다.";
inline constexpr std::string_view paper_not_found =
    "이 Minecraft 버전의 공식 Paper 빌드를 찾을 수 없습니다.";
inline constexpr std::string_view paper_too_large = "Paper 목록이 너무 큽니다.";
inline constexpr std::string_view purpur_mismatch = "Purpur 버전 응답이 일치하지 않습니다.";
inline constexpr std::string_view purpur_list = "Purpur 빌드 목록 오류";
inline constexpr std::string_view purpur_too_many = "Purpur 빌드 목록이 너무 큽니다.";
inline constexpr std::string_view purpur_build_number = "Purpur 빌드 번호 오류";
inline constexpr std::string_view purpur_too_large = "Purpur 응답이 너무 큽니다.";
inline constexpr std::string_view purpur_build_unconfirmed =
    "선택한 Purpur 빌드를 공식 응답에서 확인할 수 없습니다.";
inline constexpr std::string_view purpur_md5_missing = "Purpur MD5 누락";
inline constexpr std::string_view purpur_md5_format = "Purpur 체크섬 형식 오류";
inline constexpr std::string_view fabric_too_large = "Fabric 응답 크기 초과";
}  // namespace sentence

struct PaperBuild {
    std::string file_name;
    std::string sha256;
    std::string url;
    std::uint64_t bytes = 0;
    std::uint32_t id = 0;

    bool operator==(const PaperBuild&) const = default;

    static constexpr std::string_view record_name = "PaperBuild";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &PaperBuild::id),
                               record::field("file_name", &PaperBuild::file_name),
                               record::field("bytes", &PaperBuild::bytes),
                               record::field("sha256", &PaperBuild::sha256),
                               record::field("url", &PaperBuild::url));
    }
};

struct PurpurBuild {
    std::string file_name;
    std::uint64_t bytes = 0;  // known only when the server starts
    std::uint32_t id = 0;

    bool operator==(const PurpurBuild&) const = default;

    static constexpr std::string_view record_name = "PurpurBuild";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &PurpurBuild::id),
                               record::field("file_name", &PurpurBuild::file_name),
                               record::field("bytes", &PurpurBuild::bytes));
    }
};

// A Fabric Loader, Forge or NeoForge version; its size is known only when the server starts.
struct LoaderBuild {
    std::string id;
    std::uint64_t bytes = 0;

    bool operator==(const LoaderBuild&) const = default;

    static constexpr std::string_view record_name = "LoaderBuild";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &LoaderBuild::id),
                               record::field("bytes", &LoaderBuild::bytes));
    }
};

// One GET of a JSON document from a build or metadata service.
struct ServiceRequest {
    std::string url;
    std::chrono::seconds timeout;
    std::size_t limit;
    std::string_view too_large;
    // The sentence for a 404 answer, where the service has one of its own.
    std::optional<std::string_view> not_found{};
};

// The answer's body: the status is judged before the length, the length before the body, and
// no more than the limit is ever held.
Result<std::string> read_service_text(platform::HttpClient& client, const ServiceRequest& request,
                                      const downloads::JobControl* control = nullptr);
// The answer parsed: the status is judged before the length, the length before the body, and no
// more than the limit is ever held.
// With a job's control, its cancel ends the request also while the service sends nothing.
Result<nlohmann::json> read_service_json(platform::HttpClient& client,
                                         const ServiceRequest& request,
                                         const downloads::JobControl* control = nullptr);

// 1 to 80 bytes of ASCII letters, digits, "-", "." and "_": safe as a request path segment.
Status check_game_version_text(std::string_view version);

// The version text check, then a Java release the version's server is known to need.
Status check_server_game_version(std::string_view version);

// The stable builds of a Paper answer, highest first.
Result<std::vector<PaperBuild>> paper_builds(const nlohmann::json& answer,
                                             std::string_view version);
// The builds of a Purpur version document, highest first.
Result<std::vector<PurpurBuild>> purpur_builds(const nlohmann::json& document,
                                               std::string_view version);
// One Purpur build's document checked against what was asked; its MD5 in lower case.
Result<std::string> check_purpur_build(const nlohmann::json& document, std::string_view version,
                                       std::uint32_t build);

Result<std::vector<PaperBuild>> fetch_paper_builds(platform::HttpClient& client,
                                                   std::string_view version,
                                                   const downloads::JobControl* control = nullptr);
Result<std::vector<PurpurBuild>> fetch_purpur_builds(platform::HttpClient& client,
                                                     std::string_view version);
Result<std::vector<LoaderBuild>> fetch_fabric_server_builds(platform::HttpClient& client,
                                                            std::string_view version);
// Stable Forge or NeoForge versions that pass the modded server rule; empty for other loaders.
Result<std::vector<LoaderBuild>> fetch_modded_server_builds(
    platform::HttpClient& client, std::string_view software, std::string_view version,
    const downloads::JobControl* control = nullptr);

}  // namespace varuno::servers
