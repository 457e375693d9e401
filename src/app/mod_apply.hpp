#pragma once
// Applying a reviewed mod plan: the command's checks, the job that gathers the plan's files into
// a private staging folder (through the shared mod cache) and then makes the change in one step,
// directly or behind a protective snapshot, and the recovery of changes a killed process left.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "mods/mod_plan_records.hpp"

namespace varuno::app {

class Core;

inline constexpr std::string_view kModStagingFolder = "downloads/mods";

namespace sentence {
inline constexpr std::string_view mods_not_accepted = "변경할 모드와 의존성을 확인해 주세요.";
inline constexpr std::string_view mod_plan_expired =
    "설치 계획이 만료되었습니다. 다시 검사해 주세요.";
inline constexpr std::string_view no_pack_comparison =
    "모드팩 비교 정보가 없습니다. 다시 비교해 주세요.";
inline constexpr std::string_view shared_mods_consent =
    "통합·공유 환경의 모드 변경에 동의해 주세요.";
inline constexpr std::string_view apply_environment_changed =
    "실행 환경이 바뀌었습니다. 다시 검사해 주세요.";
inline constexpr std::string_view guarded_environment_changed =
    "다운로드 중 환경이 바뀌었습니다. 다시 확인해 주세요.";
inline constexpr std::string_view mod_task_crashed =
    "모드 작업 중 예기치 않은 오류가 발생했습니다. 런처는 계속 사용할 수 있습니다. 원본을 확인한 "
    "뒤 "
    "다시 시도해 주세요.";
inline constexpr std::string_view local_jar_changed =
    "선택한 원본 JAR이 변경되었습니다. 다시 선택해 주세요.";
inline constexpr std::string_view local_jar_grew =
    "선택한 JAR의 크기가 바뀌었습니다. 다시 선택해 주세요.";
inline constexpr std::string_view local_jar_differs =
    "선택한 JAR이 확인 이후 변경되었습니다. 다시 선택해 주세요.";
inline constexpr std::string_view cache_copy_mismatch =
    "공유 모드 캐시에서 복사한 파일의 SHA-1 또는 크기가 일치하지 않습니다.";
inline constexpr std::string_view catalog_sha512_mismatch =
    "받은 모드 파일의 SHA-512가 공식 값과 다릅니다. 다시 시도해 주세요.";
}  // namespace sentence

namespace message {
inline constexpr std::string_view preparing_local = "선택한 JAR 파일 준비 중";
inline constexpr std::string_view copying_local = "선택한 JAR 복사 및 SHA-1 검사 중";
inline constexpr std::string_view preparing_catalog = "Modrinth 모드와 필수 의존성 다운로드 중";
inline constexpr std::string_view downloading_catalog = "모드 파일 다운로드 및 SHA-1 검사 중";
inline constexpr std::string_view applying_direct = "검증된 모드 파일 적용 중";
inline constexpr std::string_view applying_guarded = "보호 백업 생성 및 모드 변경 준비 중";
}  // namespace message

// The plan of `plan_id`, applied with the user's consents; answers the new job's id.
Result<std::string> install_mods_body(const std::shared_ptr<Core>& core, std::string_view plan_id,
                                      bool accepted, bool shared_accepted);

// Checks the plan against the instance again and starts its job; the caller holds the change
// lock. Raises the data-protection flag until the job's task has ended.
Result<std::string> start_mod_apply(const std::shared_ptr<Core>& core, mods::ModPlan plan,
                                    bool shared_accepted);

// The job's body: the files into the staging folder, then the change. Blocking.
Status run_mod_apply(Core& core, const mods::ModPlan& plan, std::string_view job_id,
                     downloads::JobControl& control);

// The interrupted change of one instance, finished or undone.
Status recover_mod_install(Core& core, std::string_view instance_id);
// Every instance in turn: one that cannot be recovered is noted and refused its changes and
// launches until it is, and the others go on.
Status recover_mod_installs(Core& core);
// At start: the staging folders (of mod and resource jobs), an emptied downloads/resources/,
// and the temporary mod files and resource copies a killed job left behind.
void remove_mod_apply_leftovers(Core& core);
// The temporary files killed applies left in the instances' mods folders; none while a mods job
// is active: it may own one.
std::vector<std::filesystem::path> mod_temporary_leftovers(Core& core);
// The temporary copies killed resource adds left in the instances' resource and shader folders;
// none while a resources job is active: it may own one, and the folders may be shared.
std::vector<std::filesystem::path> resource_copy_leftovers(Core& core);

}  // namespace varuno::app
