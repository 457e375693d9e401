#pragma once
// Data environments: where an instance's game data lives ("isolated": its own folder,
// "integrated": the official game folder in the user's home, "shared": another instance's), the
// per-folder shares of an isolated instance and the links that carry them on disk. Every path
// here goes through the safe-path rule, a place holding anything but the link we expect is
// reported and never changed, and nothing is cached: each call reads the records afresh.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"

namespace varuno::instances {

class GameFolderChecks;

using storage::StoragePaths;

inline constexpr std::array<std::string_view, 6> kShareableFolders = {
    "mods", "config", "resourcepacks", "shaderpacks", "saves", "screenshots"};
// The folders besides the game folder whose sharing makes two instances overlap.
inline constexpr std::array<std::string_view, 3> kConflictFolders = {"mods", "config", "saves"};
// One resolution passes through at most this many distinct instances.
inline constexpr std::size_t kEnvironmentChainLimit = 32;

namespace sentence {
inline constexpr std::string_view unsupported_environment = "지원하지 않는 게임 환경입니다.";
inline constexpr std::string_view consent_missing = "통합·공유 환경의 데이터 공유 안내에 동의해 주세요.";
inline constexpr std::string_view choose_source = "공유할 원본 인스턴스를 선택해 주세요.";
inline constexpr std::string_view source_outside_shared =
    "전체 환경 공유에서만 원본 인스턴스를 지정할 수 있습니다.";
inline constexpr std::string_view shares_outside_isolated = "폴더별 공유는 분리 환경에서 선택해 주세요.";
inline constexpr std::string_view bad_share_folder = "공유 폴더 선택이 올바르지 않습니다.";
inline constexpr std::string_view no_chain_source = "공유 원본 인스턴스가 없습니다.";
inline constexpr std::string_view environment_cycle = "인스턴스 환경이 순환 참조하고 있습니다.";
inline constexpr std::string_view unsupported_share_folder = "지원하지 않는 공유 폴더입니다.";
inline constexpr std::string_view share_cycle = "공유 폴더가 순환 참조하고 있습니다.";
inline constexpr std::string_view no_share_source = "공유 원본이 없습니다.";
inline constexpr std::string_view no_environment_folder =
    "게임 환경 폴더가 없습니다. 저장 위치와 공유 원본을 확인해 주세요.";
inline constexpr std::string_view share_source_missing_prefix = "공유 원본 폴더가 없습니다: ";
inline constexpr std::string_view share_place_taken =
    "공유 폴더 자리에 일반 폴더나 예상하지 못한 연결이 있습니다. 데이터를 덮어쓰지 않습니다.";
inline constexpr std::string_view share_target_differs =
    "공유 폴더의 연결 대상이 설정과 다릅니다. 원본을 확인해 주세요.";
inline constexpr std::string_view unregistered_link = "등록되지 않은 링크가 포함된 데이터는 복제하지 않습니다.";
// A pipe, socket or device would make the copy wait for ever.
inline constexpr std::string_view special_file = "일반 파일이 아닌 항목이 포함된 데이터는 복제하지 않습니다.";
}  // namespace sentence

struct ShareLink {
    std::filesystem::path link;    // the share's place inside the instance's game folder
    std::filesystem::path target;  // the source instance's resolved folder of that name
};

enum class ShareLinkState { absent, linked };

// The first broken rule of an environment chosen for a new or changed instance.
Status validate_environment_choice(const Environment& environment);

// instances/<id>/minecraft under the data root; the id must read as a UUID and is kept as given.
// Not created here.
Result<std::filesystem::path> instance_minecraft_dir(const StoragePaths& paths, std::string_view id);

// The absolute folder the instance's game runs in, following shared environments.
Result<std::filesystem::path> resolve_game_directory(const StoragePaths& paths, const Instance& instance);
// The recursive step: `visited` holds the ids already passed.
Result<std::filesystem::path> resolve_environment_chain(const StoragePaths& paths, const Instance& instance,
                                                        std::set<std::string>& visited);
// The game folder of the stored instance `id`: what worlds, screenshots and "open folder" use.
Result<std::filesystem::path> instance_game_dir(const StoragePaths& paths, std::string_view id);

// The real folder `folder` (one of kShareableFolders) of the instance, following shares and
// whole-environment sharing.
Result<std::filesystem::path> resolve_shared_folder(const StoragePaths& paths, const Instance& instance,
                                                    std::string_view folder);

// The records of one listing by id: a sweep over every instance follows its shares through the
// list it read once, never reading the table again for each step.
class InstanceIndex {
  public:
    // The list must outlive the index.
    explicit InstanceIndex(const std::vector<Instance>& listed);
    // The record with exactly this id, or "인스턴스를 찾을 수 없습니다.".
    Result<const Instance*> find(std::string_view id) const;

  private:
    std::unordered_map<std::string_view, const Instance*> by_id_;
};

// resolve_shared_folder with the sources taken from `listed`.
Result<std::filesystem::path> resolve_shared_folder(const StoragePaths& paths, const Instance& instance,
                                                    std::string_view folder, const InstanceIndex& listed);

// The (link, target) pairs of an isolated instance's shares, in order; none for other modes.
Result<std::vector<ShareLink>> share_link_pairs(const StoragePaths& paths, const Instance& instance);

// What is at one share place; anything but nothing or the expected link fails. Never changes it.
Result<ShareLinkState> check_share_link(const std::filesystem::path& link, const std::filesystem::path& target);

// The game folder must exist (made first when `create`, except for "shared") and every share
// link be in place; a missing link is made when its source folder exists (also made first when
// `create`). Links made before a failure stay.
Status prepare_environment_links(const StoragePaths& paths, const Instance& instance, bool create);
// What prepare_environment_links without `create` would refuse, found without writing anything.
Status check_environment_links(const StoragePaths& paths, const Instance& instance);

// Removes the instance's share links, never what they point to. Every place is checked first;
// when a removal fails the links are put back.
Status remove_share_links(const StoragePaths& paths, const Instance& instance);

// The share links of all instances found in place, as path text; any wrong place fails.
Result<std::set<std::string>> verify_all_environment_links(const StoragePaths& paths);

// Copies a game folder for a clone, leaving out the top-level names in `leave_out`. The whole
// tree is checked before anything is copied: a link or a special file refuses the copy.
Status copy_instance_data(const std::filesystem::path& source, const std::filesystem::path& target,
                          const std::set<std::string>& leave_out);

// The game folder and the resolved "mods", "config" and "saves", as text.
Result<std::set<std::string>> shared_data_folders(const StoragePaths& paths, const Instance& instance);

// The names of the running instances (`running_ids`, repeats allowed) whose data overlaps the
// instance's; its own name when it runs itself. An instance that cannot be loaded fails the check.
Result<std::vector<std::string>> environment_conflicts(const StoragePaths& paths, const Instance& instance,
                                                       const std::vector<std::string>& running_ids);

// Calls `each` with every instance of the list whose folder resolves and that folder, equal to
// what instance_game_dir gives for it; chains are followed through the list, not the table, and
// a folder that several instances share is resolved once. With `checks`, folders found sound
// before and unchanged since are not looked at again. The folder comes as the path's native text:
// a path made for each of hundreds of instances would be most of the work.
void each_game_directory(
    const StoragePaths& paths, const std::vector<Instance>& instances,
    const std::function<void(const Instance&, const std::string& dir)>& each,
    GameFolderChecks* checks = nullptr);
// The same folders by instance id.
std::map<std::string, std::filesystem::path> resolved_game_directories(const StoragePaths& paths,
                                                                      const std::vector<Instance>& instances);
// The game folders of the stored instances whose folder resolves; none when the listing fails.
std::vector<std::filesystem::path> stored_game_directories(const StoragePaths& paths);

}  // namespace varuno::instances
