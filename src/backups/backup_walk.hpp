#pragma once
// The bounded walk of a backup folder: its sub-folders and its files with their sizes, links
// and special files refused, and the check for worlds a game holds open.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varuno::backups {

inline constexpr std::size_t kDepthLimit = 64;
inline constexpr std::string_view kSessionLockName = "session.lock";

namespace sentence {
inline constexpr std::string_view link_or_special =
    "백업 대상에 링크 또는 지원하지 않는 파일이 있습니다: {}";
inline constexpr std::string_view walk_limit = "백업 파일 수 또는 폴더 깊이 제한을 초과했습니다.";
inline constexpr std::string_view unsafe_name = "백업할 수 없는 이름의 항목이 있습니다: {}";
// A world the game has open is written while we would read it.
inline constexpr std::string_view world_open =
    "게임이 열어 둔 월드가 있어 백업하거나 복원할 수 없습니다. 게임을 닫은 뒤 다시 시도해 주세요: "
    "{}";
}  // namespace sentence

inline constexpr std::uint32_t kPermissionBits = 0777;
// The walked folder's own entry among the modes.
inline constexpr std::string_view kRootKey = "";

// Paths are the names' own bytes, "/" between them.
struct BackupTree {
    std::vector<std::string> directories;        // ascending byte order
    std::map<std::string, std::uint64_t> files;  // relative path -> size
    // Folder and file path (the root as kRootKey) -> its permission bits (never set-id or
    // sticky bits).
    std::map<std::string, std::uint32_t> modes;
};

// `base` followed by a walk's relative path, "/" between names and any other byte a name's own:
// a name that is valid UTF-8 without "\" gets every rule of the safe-path join; the others the
// same rules with "\" a plain byte of the name.
Result<std::filesystem::path> resolve_backup_path(const std::filesystem::path& base,
                                                  std::string_view relative);
// Whether a name is kept as its own text: valid UTF-8 without "\".
bool is_plain_name(std::string_view relative);
// The join's text rules alone.
Status check_backup_text(std::string_view relative);

// The entry's own status (links not followed) when it is a folder or a regular file.
Result<struct stat> ensure_plain_entry(const std::filesystem::path& path);
// Each entry of one folder with its own status (links not followed) while the folder is open;
// `each` gets the folder's descriptor. An entry gone before it is looked at is left out.
Status each_entry(const std::filesystem::path& folder,
                  const std::function<Status(int folder_fd, const std::string& name,
                                             const struct stat& status)>& each);
// What tells an entry apart without reading it: new content, a name added or removed below a
// folder, or another entry under the same name changes it. The change time catches a write
// whose tool set the modification time back, which no program can do to the change time.
struct EntryPrint {
    ino_t inode = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;
    bool operator==(const EntryPrint&) const = default;
};
EntryPrint entry_print(const struct stat& status);
// Every entry below a folder by its relative path, the folder itself as kRootKey. The folder's
// own print leaves its change time out: moving the folder aside changes that.
using TreePrints = std::map<std::string, EntryPrint>;
Result<TreePrints> tree_prints(const std::filesystem::path& root);

// `skip_root_eula` (a server root) leaves a root-level eula.txt and the server's run marker
// out, whatever they are. With `prints`, the walk also gives what tree_prints would for the
// same folder, the entries it leaves out included.
Result<BackupTree> walk_backup_tree(const std::filesystem::path& root, bool skip_root_eula,
                                    TreePrints* prints = nullptr);
// Refuses when any world lock file of the tree is locked by another process, as the game locks
// its world's session.lock while the world is open.
Status ensure_worlds_closed(const std::filesystem::path& root, const BackupTree& tree);

}  // namespace varuno::backups
