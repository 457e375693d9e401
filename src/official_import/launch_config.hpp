#pragma once
// What of an official installation's launch configuration the new instance keeps: the memory and
// the few garbage-collector options of its profile, its screen size, its loader, and its
// libraries rewritten to copies under the launcher's own library folder.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "official_import/import_files.hpp"

namespace varuno::official_import {

inline constexpr std::uint32_t kDefaultMemoryMb = 2048;
inline constexpr std::uint32_t kMemoryFloorMb = 512;
inline constexpr std::uint32_t kMemoryCeilingMb = 65536;
inline constexpr std::uint32_t kDefaultWidth = 1280;
inline constexpr std::uint32_t kDefaultHeight = 720;
inline constexpr std::uint64_t kAssetIndexSizeLimit = 64 * 1024 * 1024;

namespace sentence {
inline constexpr std::string_view no_library_list = "라이브러리 목록이 없습니다.";
inline constexpr std::string_view library_without_name = "라이브러리 이름 누락";
inline constexpr std::string_view no_installed_path = "설치된 라이브러리 경로가 없습니다.";
inline constexpr std::string_view no_asset_url = "공식 에셋 인덱스 주소가 없습니다.";
inline constexpr std::string_view bad_asset_index = "에셋 인덱스 주소·체크섬이 올바르지 않습니다.";
inline constexpr std::string_view no_asset_id = "에셋 인덱스 ID가 없습니다.";
inline constexpr std::string_view dropped_jvm_options =
    "프로필의 경로·에이전트·알 수 없는 JVM 옵션은 제외했습니다. RAM과 안전한 GC 옵션만 옮깁니다.";
}  // namespace sentence

struct JavaArgs {
    std::uint32_t memory_mb = kDefaultMemoryMb;
    std::vector<std::string> kept;
    bool dropped = false;
};
JavaArgs map_java_args(const nlohmann::json& profile);

struct ScreenSize {
    std::uint32_t width = kDefaultWidth;
    std::uint32_t height = kDefaultHeight;
};
ScreenSize screen_size(const nlohmann::json& profile);

struct DetectedLoader {
    std::string name = "vanilla";
    std::optional<std::string> version;
};
Result<DetectedLoader> detect_loader(const nlohmann::json& document);

// The libraries the rules allow here, each pointing at its copy under libraries/imported/<id>;
// their files are listed in `copies`.
Result<nlohmann::json> rewrite_import_libraries(const nlohmann::json& document,
                                                ImportCopies& copies,
                                                const std::filesystem::path& root,
                                                const std::string& id);

Status check_asset_index(const nlohmann::json& document);

bool is_sha1_hex(std::string_view text);

}  // namespace varuno::official_import
