#pragma once
// Installing everything a version document names: client jar, libraries, native archives, asset
// index and objects, then the natives of one launch and the legacy asset copies.

#include <string_view>

#include "base/permit_lock.hpp"
#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"
#include "platform/http.hpp"
#include "instances/instance_record.hpp"
#include "minecraft/stored_version.hpp"
#include "minecraft/version_manifest.hpp"
#include "storage/database.hpp"

namespace varuno::minecraft {

inline constexpr std::string_view kAssetObjectHost = "https://resources.download.minecraft.net";
// Official asset indexes are well under a mebibyte.
inline constexpr std::uint64_t kAssetIndexLimit = 64ull << 20;

namespace message {
inline constexpr std::string_view inherited_version = "상속 버전 설치는 아직 지원하지 않습니다.";
inline constexpr std::string_view no_asset_index_id = "에셋 인덱스 ID 누락";
inline constexpr std::string_view bad_asset_list = "에셋 목록 오류";
inline constexpr std::string_view asset_list_too_large = "에셋 목록이 너무 큽니다.";
inline constexpr std::string_view no_asset_hash = "에셋 해시 누락";
inline constexpr std::string_view bad_asset_hash = "에셋 해시 형식 오류";
inline constexpr std::string_view no_asset_size = "에셋 크기 누락";

inline constexpr std::string_view metadata_step = "공식 버전 메타데이터 확인 중";
inline constexpr std::string_view downloads_step = "게임 파일 다운로드 및 기존 파일 검사 중";
inline constexpr std::string_view natives_step = "네이티브 라이브러리와 에셋 준비 중";
inline constexpr std::string_view natives_progress = "네이티브 라이브러리와 구버전 에셋 준비 중";
}  // namespace message

// Installations of version files run one at a time in the whole process.
base::PermitLock& version_files_lock();

// Brings every file of the instance's version into place as one step of the job, reporting the
// phases "metadata", "downloads" and (unless `download_only`) "natives" with byte progress, and
// writes versions/<v>/installed.json at the end. The job's final status is the caller's. Blocks
// its thread: run it on the blocking pool.
// Waits for version_files_lock as the job's checkpoints do (a cancel ends the wait).
Status install_version_files(platform::HttpClient& client, const storage::StoragePaths& paths,
                             const CustomVersionLookup& custom, const instances::Instance& instance,
                             downloads::JobManager& jobs, std::string_view job_id,
                             downloads::JobControl& control, bool download_only);

}  // namespace varuno::minecraft
