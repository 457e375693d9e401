#pragma once
// A reviewed import of one scanned installation: the new instance, its custom version document,
// every file to copy with its size and digest, and the digests of the JSON files it was built
// from. Planning writes nothing; the plan waits in memory for the user's consent.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/record.hpp"
#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "official_import/import_files.hpp"
#include "official_import/review_store.hpp"
#include "official_import/scan.hpp"
#include "storage/database.hpp"
#include "storage/volume.hpp"

namespace varuno::official_import {

// Room kept free beyond the bytes an import copies.
inline constexpr std::uint64_t kSpaceReserve = 256ull * 1024 * 1024;
inline constexpr std::string_view kMiddleDot = " \u00b7 ";

namespace sentence {
inline constexpr std::string_view plan_busy = "다른 파일 작업이 끝난 뒤 검토해 주세요.";
inline constexpr std::string_view scan_again = "설치 구성을 다시 검색해 주세요.";
inline constexpr std::string_view scan_expired = "검색 시간이 지났습니다. 다시 검색해 주세요.";
inline constexpr std::string_view choose_again = "설치 구성을 다시 선택해 주세요.";
inline constexpr std::string_view profile_changed =
    "검색 후 설치 구성이 바뀌었습니다. 다시 검색해 주세요.";
inline constexpr std::string_view relative_game_dir = "프로필 게임 폴더는 절대 경로여야 합니다.";
inline constexpr std::string_view game_dir_contains_data =
    "런처 데이터·상위 폴더를 게임 데이터로 가져올 수 없습니다.";
inline constexpr std::string_view launch_check_failed = "가져올 실행 구성을 확인하지 못했습니다.";
inline constexpr std::string_view no_space = "가져오기에 필요한 저장 공간이 부족합니다.";
inline constexpr std::string_view original_kept =
    "원본은 그대로 유지합니다. 필요한 공식 에셋·Java는 첫 실행 시 추가로 받을 수 있습니다.";
}  // namespace sentence

struct ImportOptions {
    std::string name;
    bool settings = false;
    bool worlds = false;

    static constexpr std::string_view record_name = "ImportOptions";
    static constexpr auto fields() {
        return std::make_tuple(record::field("name", &ImportOptions::name),
                               record::field("settings", &ImportOptions::settings),
                               record::field("worlds", &ImportOptions::worlds));
    }
};
// The options as an object with these keys (others ignored) or an array of exactly three.
Result<ImportOptions> read_import_options(const nlohmann::json& value);

struct OfficialImportPlan {
    std::string id;  // also the custom version's id
    instances::Instance instance;
    std::string source;
    std::string game_directory;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> warnings;
    bool worlds = false;
    // Kept for the import, never shown.
    std::filesystem::path root;
    std::filesystem::path game_path;
    std::vector<ImportFile> copies;
    std::vector<SourceFile> sources;
    base::Clock::Instant created{};
    nlohmann::json version_json;

    static constexpr std::string_view record_name = "OfficialImportPlan";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &OfficialImportPlan::id),
                               record::field("instance", &OfficialImportPlan::instance),
                               record::field("source", &OfficialImportPlan::source),
                               record::field("game_directory", &OfficialImportPlan::game_directory),
                               record::field("files", &OfficialImportPlan::files),
                               record::field("bytes", &OfficialImportPlan::bytes),
                               record::field("warnings", &OfficialImportPlan::warnings),
                               record::field("worlds", &OfficialImportPlan::worlds));
    }
};

using OfficialImports = ReviewStore<OfficialImportPlan>;

struct PlanContext {
    const storage::StoragePaths& paths;
    const OfficialScans& scans;
    OfficialImports& imports;
    base::Clock& clock;
    storage::VolumeQuery volume_space;
};

// Builds the plan for one candidate of a stored scan and keeps it under its id.
Result<OfficialImportPlan> build_official_import_plan(const PlanContext& context,
                                                      const std::string& scan_id,
                                                      const std::string& candidate_id,
                                                      const ImportOptions& options);

}  // namespace varuno::official_import
