#pragma once
// The body of a resources job: the plan's file brought into a verified state (downloaded from the
// catalog and checked by SHA-1 and SHA-512, or the user's local ZIP), one more checkpoint, then
// the content catalog's apply step.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "downloads/job_manager.hpp"
#include "platform/http.hpp"
#include "resources/resource_plan.hpp"

namespace varuno::app {

namespace sentence {
inline constexpr std::string_view sha512_mismatch = "SHA-512 검증 실패";
inline constexpr std::string_view no_selected_source = "선택 원본 누락";
inline constexpr std::string_view adding_verified_zip = "검증한 ZIP 추가 중";
}  // namespace sentence

// Catalog downloads go to <data root>/downloads/resources/<plan id>/<file name>.
inline constexpr std::string_view kResourceDownloadFolder = "downloads/resources/";

// Runs on the job's own thread and blocks it through the download. From the phase
// "resources_apply" on, the job no longer obeys pause or cancel. Deletes nothing on failure.
Status apply_resources_job(const std::filesystem::path& data_root, platform::HttpClient& client,
                           downloads::JobManager& jobs, const resources::ResourcePlan& plan,
                           std::string_view job_id, downloads::JobControl& control,
                           const resources::ApplyResourceFile& apply_resource_file);

}  // namespace varuno::app
