#pragma once
// Switching mods on and off by renaming "x.jar" to "x.jar.disabled" and back. The rename never
// overwrites a file and either completes for every file of a request or leaves the folder as it
// was: every target is first made as a second hard link, and only then are the old names removed.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "storage/database.hpp"

namespace varuno::mods {

namespace message {
inline constexpr std::string_view shared_folder_unconfirmed =
    "통합·공유 모드 폴더 변경을 확인해 주세요.";
inline constexpr std::string_view mod_state_changed =
    "모드 상태가 바뀌었습니다. 목록을 다시 불러와 주세요.";
inline constexpr std::string_view not_a_mod_file = "모드 파일이 아닙니다.";
inline constexpr std::string_view duplicate_fabric_id =
    "활성화하면 같은 Fabric 모드 ID가 중복됩니다.";
inline constexpr std::string_view link_phase_failed =
    "파일을 안전하게 변경할 수 없습니다. 기존 파일은 덮어쓰지 않았습니다.";
inline constexpr std::string_view unlink_phase_failed =
    "모드 상태 변경을 끝내지 못했습니다. 파일 목록을 새로 확인해 주세요.";
}  // namespace message

// "같은 이름의 {} 파일이 이미 있습니다." for the target name.
std::string target_exists_message(std::string_view target_name);

// The two calls a switch makes on names; tests replace them to fail one step. Each returns 0 or
// sets errno and returns -1, like the system calls.
struct SwitchFileOps {
    std::function<int(const char* from, const char* to)> link;
    std::function<int(const char* path)> unlink;
};
SwitchFileOps system_switch_ops();

// Switches every named file (as the inventory lists it) in the same direction. The caller holds
// the change lock and has passed the storage guards. A shared folder changes only when
// `shared_accepted`. Switching several Fabric mods on refuses two active files of one mod id.
Status switch_mod_files(const storage::StoragePaths& paths, const instances::Instance& instance,
                        std::span<const std::string> file_names, bool enabled, bool shared_accepted,
                        const SwitchFileOps& ops = system_switch_ops());

}  // namespace varuno::mods
