#pragma once
// Putting a reviewed plan's verified files into a mods folder as one change: a pending-change
// record written first holds the journal text before and after and the files being placed, so a
// failure is undone at once and a killed process is finished or undone at the next start.
// Nothing is ever placed over a file that is there, and nothing is deleted that is not exactly
// what this change wrote.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "instances/instance_record.hpp"
#include "mods/installed.hpp"
#include "mods/mod_plan_records.hpp"
#include "storage/database.hpp"

namespace varuno::instances {
class InstanceIndex;
}

namespace varuno::mods {

inline constexpr std::string_view kPendingJournalName = "mod-install.pending.json";
inline constexpr std::size_t kMaxPendingBytes = 4 * 1024 * 1024;
// A placed mod, and each new text of the journal, is written under ".varuno-<uuid>.part" in the
// mods folder first.
inline constexpr std::string_view kPlacedTempPrefix = ".varuno-";
inline constexpr std::string_view kPlacedTempSuffix = ".part";

namespace message {
inline constexpr std::string_view apply_revision_changed =
    "다운로드 중 모드 폴더 또는 실행 환경이 바뀌었습니다. 다시 검사해 주세요.";
inline constexpr std::string_view recover_first = "중단된 모드 설치를 먼저 복구해 주세요.";
inline constexpr std::string_view placed_sha1_changed =
    "적용 중 모드 파일의 SHA-1이 바뀌었습니다. 원본은 덮어쓰지 않았습니다.";
inline constexpr std::string_view placement_failed =
    "모드 파일을 안전하게 적용하지 못했습니다. 지원되는 파일 시스템과 파일 충돌을 확인해 주세요.";
inline constexpr std::string_view pending_too_large = "중단된 모드 설치 기록이 너무 큽니다.";
inline constexpr std::string_view pending_other_instance = "모드 설치 복구 대상이 다릅니다.";
inline constexpr std::string_view journal_changed_since =
    "중단된 모드 설치 이후 기록이 변경되었습니다. 원본 확인이 필요합니다.";
inline constexpr std::string_view placed_file_changed =
    "모드 설치 후 파일이 변경되었습니다. 원본 확인이 필요합니다.";
inline constexpr std::string_view rollback_file_changed =
    "중단된 모드 파일이 외부에서 변경되었습니다. 자동 삭제하지 않습니다.";
inline constexpr std::string_view pending_left =
    "모드 변경은 완료되었지만 변경 기록을 지우지 못했습니다. 다음 시작 때 정리합니다.";
inline constexpr std::string_view same_fabric_id_installed =
    "은 같은 Fabric 모드 ID를 사용합니다. 기존 중복 파일부터 확인해 주세요.";
inline constexpr std::string_view same_fabric_id_planned =
    "은 파일 이름은 다르지만 같은 Fabric 모드입니다. 기존 파일을 확인한 뒤 다시 시도해 주세요. "
    "원본은 변경하지 않았습니다.";
}  // namespace message

// Named points of the change, for tests that end the process exactly there.
namespace apply_step {
inline constexpr std::string_view checked = "mod-apply-checked";
inline constexpr std::string_view pending_written = "mod-pending-written";
inline constexpr std::string_view temporary_written = "mod-temporary-written";
inline constexpr std::string_view file_placed = "mod-file-placed";
inline constexpr std::string_view journal_temporary_written = "mod-journal-temporary-written";
inline constexpr std::string_view journal_written = "mod-journal-written";
inline constexpr std::string_view pending_removed = "mod-pending-removed";
}  // namespace apply_step

using StepHook = std::function<void(std::string_view step, const std::filesystem::path& subject)>;

// The pending-change record; its reader takes exactly these four members.
struct Pending {
    std::string instance_id;
    std::vector<Planned> files;
    std::optional<std::string> before;  // none: the mods folder had no journal
    std::string after;

    static constexpr std::string_view record_name = "Pending";
    static constexpr bool closed = true;
    static constexpr auto fields() {
        return std::make_tuple(record::field("instance_id", &Pending::instance_id),
                               record::field("files", &Pending::files),
                               record::field("before", &Pending::before),
                               record::field("after", &Pending::after));
    }
};

// <data root>/instances/<id>/mod-install.pending.json of a stored instance.
Result<std::filesystem::path> pending_journal_path(const storage::StoragePaths& paths,
                                                   std::string_view instance_id);

// Yes when the file has exactly `bytes` (at most 256 MiB) and that SHA-1 (ASCII case aside).
Result<bool> file_matches_record(const std::filesystem::path& path, std::uint64_t bytes,
                                 std::string_view sha1);
// The same for a planned file, and its SHA-512 too when the plan carries one.
Result<bool> check_file_state(const std::filesystem::path& path, const Planned& entry);

// The journal after the plan: an entry of a planned name is kept only while it describes the
// same file (size, SHA-1, ids); otherwise the planned file's entry takes its place.
std::vector<Installed> journal_after_plan(std::vector<Installed> entries, const ModPlan& plan);

// Refuses two enabled or planned JARs of a Fabric instance that carry one mod id.
Status check_fabric_mod_ids(const std::filesystem::path& mods_folder, std::string_view loader,
                            std::span<const Installed> installed, const ModPlan& plan,
                            const std::filesystem::path& staging);

// The direct apply of a plan whose files wait verified in `staging`. Blocking. A complete
// change whose record could not be removed answers a warning; the next recovery removes it.
Result<std::optional<std::string>> apply_mod_plan(const storage::StoragePaths& paths,
                                                  const ModPlan& plan,
                                                  const std::filesystem::path& staging,
                                                  const StepHook& step = {});

// Finishes or undoes the instance's interrupted change; no record is nothing to do. A change it
// cannot decide keeps its record and answers why.
Status recover_mod_install(const storage::StoragePaths& paths, std::string_view instance_id);
// The same for a record of one listing read once, its shares followed through that listing.
Status recover_mod_install(const storage::StoragePaths& paths, const instances::Instance& instance,
                           const instances::InstanceIndex& listed);

// Replaces the mods folder's journal `journal` with `text` through a placed temporary, so that a
// kill leaves only a name the start's sweep removes; `step` sees that temporary holding the text,
// synced, just before it takes the journal's place.
Status write_journal_file(const std::filesystem::path& journal, std::string_view text,
                          const StepHook& step = {});

// The ".varuno-<uuid>.part" files a killed apply or journal write left in the mods folder.
std::vector<std::filesystem::path> placed_temporaries(const std::filesystem::path& mods_folder);
// Those files go; answers how many bytes they held.
std::uint64_t remove_placed_temporaries(const std::filesystem::path& mods_folder);
bool is_placed_temporary_name(std::string_view name);

}  // namespace varuno::mods
