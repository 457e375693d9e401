#pragma once
// Pins: the `pinned` flag of a journal entry, which holds an officially installed mod at its
// version until the user clears it.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "mods/installed.hpp"
#include "mods/mod_plan_records.hpp"
#include "storage/database.hpp"

namespace varuno::mods {

namespace message {
inline constexpr std::string_view mod_list_changed =
    "모드 목록이 바뀌었습니다. 다시 불러와 주세요.";
inline constexpr std::string_view pin_needs_official_install =
    "공식 설치 이력이 있는 모드만 버전을 고정할 수 있습니다. 수동 파일은 자동 업데이트 대상이 "
    "아닙니다.";
inline constexpr std::string_view mod_file_changed =
    "모드 파일이 설치 후 변경되었습니다. 원본을 보존하고 출처를 먼저 확인해 주세요.";
inline constexpr std::string_view install_record_changed = "공식 설치 기록이 변경되었습니다.";
inline constexpr std::string_view pin_failed = "모드 버전 고정을 처리하지 못했습니다.";
}  // namespace message

// "{title}은 {version} 버전으로 고정되어 있습니다. …" for the pinned entry in breach.
std::string pinned_mod_message(const Installed& pinned);

// Refuses a plan, other than a removal, that replaces a pinned file or brings another version of
// a pinned project; the same version with the same SHA-1 passes. Takes no lock.
Status apply_mod_pins(ModAction action, std::span<const Installed> inventory,
                      std::span<const Planned> planned, std::span<const Installed> replacements);

// Sets or clears the pin of the listed file `file_name` (".disabled" when the mod is off) after
// checking that the file on disk is still the one installed, then rewrites the whole journal
// atomically. The caller holds the change lock and has passed the storage guards and the
// environment check. `before_journal_read` runs after the file was checked and before the
// journal is read again (tests change the journal there).
Status set_mod_pin(const storage::StoragePaths& paths, const instances::Instance& instance,
                   std::string_view file_name, bool pinned,
                   const std::function<void()>& before_journal_read = {});

}  // namespace varuno::mods
