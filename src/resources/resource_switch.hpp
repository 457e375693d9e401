#pragma once
// Switching one resource file on or off: a rename between name.zip and name.zip.disabled that
// never lands on an existing file.

#include <string_view>

#include "base/result.hpp"
#include "resources/resource_folder.hpp"
#include "storage/database.hpp"

namespace varuno::resources {

namespace sentence {
inline constexpr std::string_view name_too_long_to_switch =
    "파일 이름이 길어 끌 수 없습니다. 파일 이름을 줄인 뒤 다시 시도해 주세요.";
}  // namespace sentence

// The caller holds the change lock and has found the storage idle. A name whose switched form
// would break the name rule is refused before anything is renamed, so the folder stays listable.
Status toggle_resource_file(const storage::StoragePaths& paths, std::string_view instance_id,
                            std::string_view kind, std::string_view name,
                            const StepHook& at_step = {});

}  // namespace varuno::resources
