#pragma once
// Bringing one official file into place: checked first, fetched only when missing or different,
// written to a part file beside the target that survives failures and is resumed with a range
// request, capped at the official size, verified, and only then renamed over the target.

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "downloads/hosts.hpp"
#include "downloads/job_control.hpp"
#include "platform/http.hpp"

namespace varuno::downloads {

inline constexpr std::string_view kPartFileSuffix = ".varuno.part";
inline constexpr int kDownloadAttempts = 3;
// Waits between attempts: this, doubled after each failed attempt (1 s, then 2 s).
inline constexpr std::chrono::seconds kFirstRetryWait{1};

namespace message {
inline constexpr std::string_view imported_file_missing =
    "가져온 게임 파일이 없거나 손상되었습니다. 원래 런처에서 설치를 확인한 뒤 기존 Minecraft "
    "가져오기로 다시 복사해 주세요.";
inline constexpr std::string_view loader_file_missing =
    "로더가 생성한 파일이 없거나 손상되었습니다. 로더를 다시 설치해 주세요.";
inline constexpr std::string_view bad_target_path = "잘못된 대상 경로";
inline constexpr std::string_view bad_file_name = "잘못된 파일명";
inline constexpr std::string_view range_mismatch = "서버의 재개 범위가 일치하지 않습니다.";
inline constexpr std::string_view over_official_size =
    "공식 파일 크기를 초과한 다운로드를 거부했습니다.";
inline constexpr std::string_view integrity_failed =
    "파일 무결성 검증에 실패했습니다. 다시 다운로드합니다.";
inline constexpr std::string_view target_is_folder =
    "받은 파일을 둘 자리에 같은 이름의 폴더가 있습니다. 폴더를 옮기거나 지운 뒤 다시 시도해 "
    "주세요.";
}  // namespace message

// The part file of a target: its name with ".varuno.part" appended, in the same folder.
std::filesystem::path part_file_path(const std::filesystem::path& target);

// The game-file folders under the data root that an installation's batch fills.
inline constexpr std::array<std::string_view, 3> kGameFileFolders = {"libraries", "assets",
                                                                     "versions"};

// The empty part files below `folder` (links are not followed): the ones an installation made
// ahead and was killed before it filled, or that a running one has made. A part file with bytes
// is a point to resume from and is never among them.
std::vector<std::filesystem::path> empty_part_files(const std::filesystem::path& folder);
// Removes them; answers how many went.
std::size_t remove_empty_part_files(const std::filesystem::path& folder);

// Makes the item's target exactly the official file. True when it already was (no request made),
// false when it was downloaded now. Pause, cancel, the speed limit and the progress counters of
// the job's control apply to every byte. The file's data is on stable storage before it is
// renamed, and its folder after, before the answer. Blocks its thread, retry waits included (on
// the control's clock); several calls for different targets may run at once. A host silent for
// kQuietHostAfter is told to the control's on_quiet_host, as a metadata request's silence is.
Result<bool> download_file(platform::HttpClient& client, const DownloadItem& item,
                           JobControl& control);

// The same for a file that is only a step on its way to where it is kept: renamed into place
// verified, with its write-back started but not waited for. Whoever keeps it puts its data on
// stable storage before relying on it, so many such files share their syncs.
Result<bool> download_file_unsynced(platform::HttpClient& client, const DownloadItem& item,
                                    JobControl& control);

}  // namespace varuno::downloads
