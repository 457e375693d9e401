#include "app/resource_apply.hpp"

#include "base/ascii.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "downloads/job_manager.hpp"
#include "downloads/checkpoints.hpp"
#include "mods/file_sha512.hpp"
#include "platform/safe_path.hpp"

namespace varuno::app {

Status apply_resources_job(const std::filesystem::path& data_root, platform::HttpClient& client,
                           downloads::JobManager& jobs, const resources::ResourcePlan& plan,
                           std::string_view job_id, downloads::JobControl& control,
                           const resources::ApplyResourceFile& apply_resource_file) {
    // Refused names end the job even when the file will come from the user's own ZIP.
    VARUNO_TRY(target, platform::resolve_safe_path(data_root, std::string(kResourceDownloadFolder) +
                                                                  plan.id + "/" + plan.file_name));

    std::filesystem::path source;
    if (const auto& file = plan.catalog_file) {
        downloads::DownloadItem item{
            .url = file->url,
            .path = target,
            .size = file->size,
            .checksum = {downloads::ChecksumKind::sha1, file->hashes.sha1}};
        VARUNO_TRY(reused, downloads::download_file(client, item, control));
        (void)reused;
        VARUNO_TRY(digest, mods::hash_file_sha512(target));
        if (!file->hashes.sha512 || !base::ascii_iequal(digest.hex, *file->hashes.sha512))
            return fail(std::string(sentence::sha512_mismatch));
        source = target;
    } else if (plan.local_file) {
        source = *plan.local_file;
    } else {
        return fail(std::string(sentence::no_selected_source));
    }

    VARUNO_CHECK(downloads::wait_if_paused(control));
    jobs.set_job_running(job_id, downloads::phase::resources_apply, sentence::adding_verified_zip);
    return apply_resource_file(plan, source);
}

}  // namespace varuno::app
