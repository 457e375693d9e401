#include "ai/install.hpp"

#include <fmt/format.h>

#include "ai/download.hpp"
#include "ai/engine_archive.hpp"
#include "ai/hosts.hpp"
#include "downloads/checkpoints.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::ai {

namespace {

constexpr std::string_view kVerifyPhase = "ai_verify";

AiDownload file_download(const InstallContext& c, const AiInstall& install, std::string url,
                         std::filesystem::path target, std::string sha256, std::uint64_t size,
                         std::uint64_t base) {
    AiDownload d{std::move(url),
                 std::move(target),
                 std::move(sha256),
                 size,
                 base,
                 install.model.bytes + kEngineArchiveBytes,
                 install.control.get()};
    d.progress = [jobs = c.jobs, id = install.job_id](std::uint64_t completed,
                                                      std::uint64_t total) {
        jobs->set_job_status(id, "running", message::downloading, completed, total);
    };
    d.free_space = [c] { return c.state->volume(c.data_root); };
    d.http = c.http;
    return d;
}

}  // namespace

Status require_pinned_digests(std::string_view engine_digest, const ModelSpec& model) {
    if (engine_digest.empty() || model.sha256.empty()) return fail(std::string(message::digests_missing));
    return {};
}

Result<AiInstall> begin_ai_install(const InstallContext& c, std::string_view model_id,
                                   bool consent) {
    if (!consent) return fail(std::string(message::consent_needed));
    VARUNO_TRY(model, find_model(model_id));
    VARUNO_CHECK(require_model_allowed(c.data_root, *c.state, model));
    VARUNO_CHECK(require_pinned_digests(engine_archive_digest(), model));
    auto gate = c.state->gate->try_acquire();
    if (!gate) return fail(std::string(message::ai_busy));
    auto data = c.data_lock->try_acquire();
    if (!data) return fail(std::string(message::install_data_busy));
    VARUNO_TRY(folder, platform::resolve_safe_path(c.data_root, kAiFolder));
    VARUNO_CHECK(platform::create_folders(folder));
    VARUNO_TRY(job, c.jobs->create_job(kAiJobKey));
    return AiInstall{std::move(job.id), std::move(job.control), std::move(model), std::move(*gate),
                     std::move(*data)};
}

downloads::TaskOutcome download_ai_files(const InstallContext& c, const AiInstall& install) {
    VARUNO_CHECK(require_model_allowed(c.data_root, *c.state, install.model));
    VARUNO_TRY(archive, platform::resolve_safe_path(c.data_root, kEngineArchive));
    VARUNO_CHECK(download_ai_file(file_download(
        c, install, fmt::format("https://{}{}", kEngineReleaseHost, kEngineArchivePath), archive,
        std::string(engine_archive_digest()), kEngineArchiveBytes, 0)));
    VARUNO_TRY(model_file, model_path(c.data_root, install.model));
    VARUNO_CHECK(download_ai_file(file_download(c, install, install.model.url, model_file,
                                                install.model.sha256, install.model.bytes,
                                                kEngineArchiveBytes)));
    VARUNO_CHECK(downloads::wait_if_paused(*install.control));
    c.jobs->set_job_running(install.job_id, kVerifyPhase, message::verifying);
    VARUNO_CHECK(install_ai_engine(c.data_root, true, engine_archive_digest()));
    return {};
}

}  // namespace varuno::ai
