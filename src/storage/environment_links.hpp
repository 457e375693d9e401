#pragma once
// The links that carry an isolated instance's folder shares on disk: where each one goes, what
// is at its place, putting missing ones back, and the set of those in place before the data
// root moves. A place holding anything but the expected link is reported and never changed.

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "storage/database.hpp"
#include "storage/records.hpp"

namespace varuno::storage {

inline constexpr std::array<std::string_view, 6> kShareableFolders = {
    "mods", "config", "resourcepacks", "shaderpacks", "saves", "screenshots"};

inline constexpr std::string_view kUnsupportedShareFolderMessage = "지원하지 않는 공유 폴더입니다.";
inline constexpr std::string_view kShareCycleMessage = "공유 폴더가 순환 참조하고 있습니다.";
inline constexpr std::string_view kNoShareSourceMessage = "공유 원본이 없습니다.";
inline constexpr std::string_view kShareSourceMissingPrefix = "공유 원본 폴더가 없습니다: ";
inline constexpr std::string_view kSharePlaceTakenMessage =
    "공유 폴더 자리에 일반 폴더나 예상하지 못한 연결이 있습니다. 데이터를 덮어쓰지 않습니다.";
inline constexpr std::string_view kShareTargetDiffersMessage =
    "공유 폴더의 연결 대상이 설정과 다릅니다. 원본을 확인해 주세요.";
inline constexpr std::string_view kNoEnvironmentFolderMessage =
    "게임 환경 폴더가 없습니다. 저장 위치와 공유 원본을 확인해 주세요.";

struct ShareLink {
    std::filesystem::path link;    // the share's place inside the instance's game folder
    std::filesystem::path target;  // the source instance's folder of that name
};

enum class ShareLinkState { absent, linked };

// The real folder `folder` (one of kShareableFolders) of the instance, following shares and
// whole-environment sharing.
Result<std::filesystem::path> resolve_shared_folder(const StoragePaths& paths,
                                                    const Instance& instance,
                                                    std::string_view folder);

// The (link, target) pairs of an isolated instance's shares, in order; none for other modes.
Result<std::vector<ShareLink>> share_link_pairs(const StoragePaths& paths,
                                                const Instance& instance);

// What is at one share place; anything but nothing or the expected link fails.
Result<ShareLinkState> check_share_link(const std::filesystem::path& link,
                                        const std::filesystem::path& target);

// The game folder must exist (made first when `create`) and every share link be in place;
// missing links are made when their source folder exists (also made first when `create`).
Status prepare_environment_links(const StoragePaths& paths, const Instance& instance, bool create);
// What prepare_environment_links without `create` would refuse, found without writing anything.
Status check_environment_links(const StoragePaths& paths, const Instance& instance);

// The share links of all instances found in place, as path text; any wrong place fails.
Result<std::set<std::string>> verify_all_environment_links(const StoragePaths& paths);

}  // namespace varuno::storage
