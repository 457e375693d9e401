#pragma once
// The import job's work: every planned file copied into a private staging folder and verified
// against its review, the installation's JSON files checked again, then the three new folders
// moved into place and both rows written in one transaction. A failure or a cancel leaves none of
// it behind; the official folder is only read.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"
#include "official_import/plan.hpp"
#include "storage/database.hpp"
#include "storage/volume.hpp"

namespace varuno::official_import {

inline constexpr std::string_view kImportPhase = "official_import";
inline constexpr std::string_view kJobKeyPrefix = "official-import:";
inline constexpr std::string_view kStagingPrefix = "downloads/official-import-";
// Names, inside a staging folder, the custom version and instance its import publishes, so a
// start after a crash can take back what was moved without its rows.
inline constexpr std::string_view kStagingRecord = "import.json";
inline constexpr std::chrono::milliseconds kProgressInterval{250};
// A step of the copy where a test may change a file: after a source and its copy are opened.
inline constexpr std::string_view kCopyStep = "official-import-copy";

namespace sentence {
inline constexpr std::string_view consent_missing =
    "가져올 내용과 실행 코드의 출처를 확인해 주세요.";
inline constexpr std::string_view review_again = "가져올 내용을 다시 검토해 주세요.";
inline constexpr std::string_view close_game_first =
    "월드를 복사하기 전에 원래 게임을 종료해 주세요.";
inline constexpr std::string_view import_busy = "다른 파일 작업이 끝난 뒤 다시 시도해 주세요.";
inline constexpr std::string_view review_expired = "검토 시간이 지났습니다. 다시 검토해 주세요.";
inline constexpr std::string_view world_in_use =
    "월드가 사용 중입니다. 원래 게임을 정상 종료한 뒤 다시 가져와 주세요.";
inline constexpr std::string_view changed_before_copy =
    "검토 후 설치 구성이 바뀌었습니다. 다시 검색해 주세요.";
inline constexpr std::string_view changed_during_copy =
    "복사 중 설치 구성이 바뀌었습니다. 다시 검토해 주세요.";
inline constexpr std::string_view size_changed =
    "검토 후 원본 크기가 바뀌었습니다. 다시 검토해 주세요.";
inline constexpr std::string_view grew_during_copy = "복사 중 원본 크기가 바뀌었습니다.";
inline constexpr std::string_view file_changed =
    "검토 후 원본 파일이 바뀌었습니다. 다시 검토해 주세요.";
inline constexpr std::string_view target_exists =
    "가져오기 대상이 이미 존재합니다. 다시 검토해 주세요.";
inline constexpr std::string_view running_message = "공식 런처 설치 구성 가져오기";
inline constexpr std::string_view copying_prefix = "가져오는 중: ";
inline constexpr std::string_view completed_message = "기존 Minecraft 가져오기 완료";
}  // namespace sentence

struct CommitContext {
    const storage::StoragePaths& paths;
    downloads::JobManager& jobs;
    std::string job_id;
    downloads::JobControl& control;
    base::Clock& clock;
    storage::VolumeQuery volume_space;
    // The change lock for the final moves and writes, or the sentence that refuses them now.
    std::function<Result<std::unique_lock<std::mutex>>()> lock_for_publish;
    // Marks a named point of the copy; nothing happens outside tests.
    std::function<void(std::string_view, const std::filesystem::path&)> at_step;
};

Status commit_official_import(const CommitContext& context, const OfficialImportPlan& plan);

// At start, with the data root's lock held: every staging folder an interrupted import left is
// removed, with the folders it had moved into place when its rows were never written.
void remove_abandoned_imports(const storage::StoragePaths& paths);

}  // namespace varuno::official_import
