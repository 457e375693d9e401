#include "downloads/resource_apply.hpp"

#include "base/ascii.hpp"
#include "platform/safe_path.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "downloads/job_manager.hpp"
#include "downloads/scheduling/checkpoints.hpp"
#include "mods/packs/file_sha512.hpp"

namespace varuno::downloads {

Status apply_resources_job(const std::filesystem::path& data_root, platform::HttpClient& client,
                           JobManager& jobs, const resources::ResourcePlan& plan,
                           std::string_view job_id, JobControl& control,
                           const resources::ApplyResourceFile& apply_resource_file) {
    // Refused names end the job even when the file will come from the user's own ZIP.
    VARUNO_TRY(target, platform::resolve_safe_path(data_root,
                                              std::string(kResourceDownloadFolder) + plan.id +
                                                  "/" + plan.file_name));

    std::filesystem::path source;
    if (const auto& file = plan.catalog_file) {
        DownloadItem item{.url = file->url,
                          .path = target,
                          .size = file->size,
                          .checksum = {ChecksumKind::sha1, file->hashes.sha1}};
        VARUNO_TRY(reused, download_file(client, item, control));
        (void)reused;
        VARUNO_TRY(digest, mods::packs::hash_file_sha512(target));
        if (!file->hashes.sha512 || !base::ascii_iequal(digest.hex, *file->hashes.sha512))
            return fail(std::string(message::sha512_mismatch));
        source = target;
    } else if (plan.local_file) {
        source = *plan.local_file;
    } else {
        return fail(std::string(message::no_selected_source));
    }

    VARUNO_CHECK(wait_if_paused(control));
    jobs.set_job_running(job_id, phase::resources_apply, message::adding_verified_zip);
    return apply_resource_file(plan, source);
}

}  // namespace varuno::downloads
