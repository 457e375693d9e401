#pragma once
// The last step of a resources job: the verified source ZIP is checked against its plan once
// more, copied beside the target under a temporary name, checked again, and given its real name
// as a second link, which never replaces a file that is there.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "resources/resource_folder.hpp"
#include "resources/resource_item.hpp"
#include "storage/database.hpp"

namespace varuno::resources {

inline constexpr std::string_view kPendingPrefix = ".varuno-resource-";
inline constexpr std::string_view kPendingSuffix = ".pending";

namespace sentence {
inline constexpr std::string_view environment_changed =
    "환경 설정이 바뀌었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view source_changed_since_choice =
    "선택 후 원본 파일이 변경되었습니다.";
inline constexpr std::string_view source_changed = "원본 파일이 변경되었습니다.";
inline constexpr std::string_view name_taken =
    "같은 이름의 파일이 있습니다. 기존 파일은 보존했습니다.";
inline constexpr std::string_view changed_while_copying = "복사 중 파일이 변경되었습니다.";
inline constexpr std::string_view cannot_add_keeping = "기존 파일을 보존하며 추가하지 못했습니다.";
}  // namespace sentence

// The temporary copies of adds in a resource folder: a killed add leaves its own behind.
std::vector<std::filesystem::path> pending_copies(const std::filesystem::path& folder);

// Adds the plan's file to its instance's resource folder from `source`. The folder keeps what it
// held on every failure; the temporary copy is removed whatever the outcome.
Status apply_resource_file(const storage::StoragePaths& paths, const ResourceItem& item,
                           const std::filesystem::path& source, const StepHook& at_step = {});

}  // namespace varuno::resources
