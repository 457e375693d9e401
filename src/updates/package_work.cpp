/*
 * Prepares an update package in two calls. A preview fetches the signed notice, verifies it and
 * keeps it in memory under a fresh id; a download naming that id verifies the kept notice again,
 * then fetches and checks the artifact it describes. Both try the same permit, so they never
 * overlap. The download works in a folder named after the id, reports through the shared progress
 * and watches a cancel flag. Success leaves the artifact, a receipt and a setting holding the id,
 * while a failure after the folder was made tries to remove it.
 */
#include "updates/package_work.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "base/record.hpp"
#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "updates/packages.hpp"
#include "updates/semver.hpp"
#include "updates/verified.hpp"

namespace varuno::updates {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPreviewBusy = "업데이트 파일을 확인하는 작업 중입니다. 잠시 기다려 주세요.";
constexpr const char* kNotChecked = "먼저 새 버전을 확인해 주세요.";
constexpr const char* kNoVersion = "업데이트 버전이 없습니다.";
constexpr const char* kVersionChanged = "확인한 업데이트 버전이 바뀌었습니다. 다시 확인해 주세요.";
constexpr const char* kDocumentNotText = "서명된 업데이트 안내 형식이 올바르지 않습니다.";
constexpr const char* kSignatureNotText = "업데이트 서명을 읽지 못했습니다.";
constexpr const char* kNotConfirmed = "업데이트 파일 다운로드에 먼저 동의해 주세요.";
constexpr const char* kDownloadBusy = "다른 업데이트 파일 작업이 진행 중입니다.";
constexpr const char* kReviewAgain = "업데이트 내용을 다시 확인해 주세요.";
constexpr const char* kPreviewExpired = "업데이트 미리보기가 만료되었습니다. 다시 확인해 주세요.";
constexpr const char* kAlreadyPrepared = "같은 업데이트 파일이 이미 준비되어 있습니다.";
constexpr const char* kDownloading = "업데이트 파일을 받고 있습니다.";
constexpr const char* kNotComplete = "업데이트 파일을 끝까지 받지 못했습니다.";
constexpr const char* kResponseDiffers = "업데이트 파일 응답이나 크기가 서명된 정보와 다릅니다.";
constexpr const char* kOverSigned = "업데이트 파일이 서명된 크기를 초과했습니다.";
constexpr const char* kCancelled = "다운로드를 취소했습니다.";
constexpr const char* kVerifying = "서명과 실제 파일을 확인하고 있습니다.";
constexpr const char* kReady = "서명과 파일 검증을 마쳤습니다. 아직 적용하지 않았습니다.";
constexpr const char* kCancelledPhase = "다운로드를 취소했습니다. 현재 앱은 그대로입니다.";
constexpr const char* kFailedPrefix = "업데이트 파일을 준비하지 못했습니다: ";
constexpr const char* kPartName = "download.part";
constexpr const char* kReceiptName = "receipt.json";

Result<Manifest> verify_kept(const PackageContext& context, std::string_view document,
                             std::string_view signature, std::string_view expected) {
    // Serves the fresh notice and the kept one alike, so both face the same key and version
    // checks.
    return verify_signed_notice_with_key(context.signing_key, document, signature, kCurrentVersion,
                                         expected);
}

// `change` runs with progress_mutex held, so it must not call package_status or set_progress: the
// mutex is not recursive.
void set_progress(PackageState& state, const std::function<void(PackageStatus&)>& change) {
    std::lock_guard lock(state.progress_mutex);
    change(state.progress);
}

// The body of the download from the folder's creation on: every failure here removes the
// folder. The permit is the caller's.
Status fetch_and_verify(UpdateState& state, const PackageContext& context,
                        const ReviewedPackage& reviewed, const fs::path& folder) {
    PackageState& package = state.package;
    const Artifact& portable = reviewed.manifest.portable;
    const fs::path final_path = folder / portable.name;
    const fs::path part_path = folder / kPartName;
    VARUNO_TRY(client, package_http_client(context.http_options));

    platform::UniqueFd part;
    std::uint64_t total = 0;
    // Tells failures raised by the handlers from those of the HTTP client. When it is set, the
    // error's own sentence reaches the caller; otherwise the caller gets kNotComplete.
    bool own_failure = false;
    auto refuse = [&own_failure](const char* sentence) -> Status {
        own_failure = true;
        return fail(sentence);
    };
    auto cancelled = [&]() -> Status {
        if (package.cancel_requested.load()) return refuse(kCancelled);
        return {};
    };
    platform::HttpRequest request;
    request.url = portable.url;
    request.user_agent = false;
    request.headers = {{"User-Agent", "Varuno/" + std::string(kCurrentVersion)}};
    request.connect_timeout = std::chrono::seconds(5);
    request.read_timeout = std::chrono::seconds(15);
    request.timeout = std::chrono::seconds(300);
    platform::HttpHandlers handlers;
    handlers.poll = cancelled;
    handlers.on_head = [&](const platform::HttpResponse& head) -> Status {
        VARUNO_CHECK(cancelled());
        if (head.status != 200) return refuse(kResponseDiffers);
        // A response without a length is let through, since on_body and the final comparison still
        // hold the body to the signed size.
        if (auto length = head.content_length(); length && *length != portable.bytes)
            return refuse(kResponseDiffers);
        // Opened only once the head is accepted, so a refused response leaves no part file. O_EXCL
        // refuses a file that already exists.
        auto opened = platform::open_file(part_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (!opened) {
            own_failure = true;
            return std::unexpected(opened.error());
        }
        part = std::move(*opened);
        return {};
    };
    handlers.on_body = [&](std::string_view chunk) -> Status {
        VARUNO_CHECK(cancelled());
        // Tested before the write, so the file never outgrows the signed size: with 100 bytes
        // signed and 90 stored, a chunk of 20 is refused and 90 stay on disk.
        if (total + chunk.size() > portable.bytes) return refuse(kOverSigned);
        if (auto written = platform::write_all(part.get(), chunk); !written) {
            own_failure = true;
            return written;
        }
        total += chunk.size();
        // Counts only bytes already written.
        set_progress(package, [total](PackageStatus& p) { p.done = total; });
        return {};
    };
    auto response = client->send(request, handlers);
    if (!response) {
        if (own_failure) return std::unexpected(response.error());
        return fail(kNotComplete);
    }
    // Catches a body that ended early, such as 90 of 100 bytes, and a response for which no part
    // file was opened.
    if (!part || total != portable.bytes) return fail(kNotComplete);
    if (::fsync(part.get()) != 0) return fail_os();
    VARUNO_CHECK(part.close());

    set_progress(package, [](PackageStatus& p) {
        p.phase = "verifying";
        p.message = kVerifying;
    });
    // The command already runs on the blocking pool.
    VARUNO_CHECK(verify_package_file(part_path, portable, true));
    if (package.cancel_requested.load()) return fail(kCancelled);
    // The artifact gets its final name only after verification; until then its bytes are found
    // only under the part name.
    VARUNO_CHECK(platform::rename_no_replace(part_path, final_path));

    // Keeps the notice and its signature beside the artifact, exactly as the preview fetched them.
    const PackageReceipt receipt{reviewed.info.id, reviewed.info.version, reviewed.document,
                                 reviewed.signature};
    {
        VARUNO_TRY(file, platform::open_file(folder / kReceiptName,
                                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        VARUNO_CHECK(platform::write_all(file.get(), record::write(receipt)));
        if (::fsync(file.get()) != 0) return fail_os();
        VARUNO_CHECK(file.close());
    }
    // Syncing a file does not cover its name in the folder, so the folder is synced once both
    // names exist and before the setting refers to them.
    VARUNO_CHECK(platform::fsync_dir(folder));
    // The last look at the flag: a cancel arriving later does not stop the package from becoming
    // ready.
    if (package.cancel_requested.load()) return fail(kCancelled);
    // Written last, so the setting never names a package whose files are still incomplete.
    return context.put_setting(kUpdateReadyKey, reviewed.info.id);
}

// Removes the package folder only where it is the one this download made.
void remove_package_folder(const PackageContext& context, const fs::path& folder,
                           std::string_view id) {
    std::error_code ec;
    // Both paths are resolved before they are compared, so a data root reached through a link does
    // not make them differ. If either cannot be resolved, nothing is deleted.
    const fs::path expected =
        fs::weakly_canonical(context.data_root / kPackagesFolder / std::string(id), ec);
    if (ec) return;
    const fs::path actual = fs::weakly_canonical(folder, ec);
    if (ec || actual != expected) return;
    // An error here is dropped, so the caller still reports why the download failed and not why
    // the cleanup did.
    fs::remove_all(actual, ec);
}

}  // namespace

Result<PackageInfo> preview_package(UpdateState& state, const PackageContext& context,
                                    bool include_preview,
                                    const std::optional<std::string>& version) {
    if (auto refusal = context.data_guard()) return fail(*refusal);
    // Held until the function returns, so it also covers the network requests.
    auto permit = state.package.permit->try_acquire();
    if (!permit) return fail(kPreviewBusy);

    const auto checked = update_status_body(state, include_preview);
    if (!checked || checked->status != "available") return fail(kNotChecked);
    if (!checked->version) return fail(kNoVersion);
    const std::string checked_version = *checked->version;
    // Without a version from the caller, whichever one was checked is accepted.
    if (version && *version != checked_version) return fail(kVersionChanged);

    VARUNO_TRY(client, package_http_client(context.http_options));
    // For version 1.2.3 this is the base followed by v1.2.3/Varuno-update.json; the signature lies
    // at the same address with .sig added.
    const std::string address =
        std::string(kReleaseDownloadBase) + "v" + checked_version + "/Varuno-update.json";
    VARUNO_TRY(document, fetch_signed_file(*client, address, kNoticeLimit));
    VARUNO_TRY(signature, fetch_signed_file(*client, address + ".sig", kSignatureLimit));
    // The signature and the document both end up as JSON strings in the receipt, so each must be
    // valid UTF-8.
    if (!base::is_valid_utf8(signature)) return fail(kSignatureNotText);
    VARUNO_TRY(manifest, verify_kept(context, document, signature, checked_version));
    if (!base::is_valid_utf8(document)) return fail(kDocumentNotText);

    // Each preview draws a new id and replaces the kept one, so a download naming an earlier
    // preview is answered with kReviewAgain.
    ReviewedPackage reviewed{
        {platform::new_uuid_v4(), checked_version, manifest.notes, manifest.portable.bytes},
        manifest,
        std::move(document),
        std::move(signature),
        context.clock->now()};
    // Copied first, because `reviewed` is moved from below.
    PackageInfo info = reviewed.info;
    {
        std::lock_guard lock(state.package.reviewed_mutex);
        state.package.reviewed = std::move(reviewed);
    }
    return info;
}

Result<PackageStatus> download_package(UpdateState& state, const PackageContext& context,
                                       std::string_view id, bool confirmed) {
    if (!confirmed) return fail(kNotConfirmed);
    if (auto refusal = context.data_guard()) return fail(*refusal);
    PackageState& package = state.package;
    auto permit = package.permit->try_acquire();
    if (!permit) return fail(kDownloadBusy);

    std::optional<ReviewedPackage> reviewed;
    {
        // Takes a copy, so the lock is not held through the download.
        std::lock_guard lock(package.reviewed_mutex);
        reviewed = package.reviewed;
    }
    if (!reviewed || reviewed->info.id != id) return fail(kReviewAgain);
    // An age of exactly kPreviewLifetimeSeconds still passes.
    if (context.clock->now() - reviewed->previewed > std::chrono::seconds(kPreviewLifetimeSeconds))
        return fail(kPreviewExpired);
    VARUNO_CHECK(
        verify_kept(context, reviewed->document, reviewed->signature, reviewed->info.version));
    package.cancel_requested.store(false);

    const fs::path folder = context.data_root / kPackagesFolder / reviewed->info.id;
    {
        std::lock_guard lock(*context.work_lock);
        // Asked again because the answer may have changed while this call waited for the work
        // lock.
        if (auto refusal = context.data_guard()) return fail(*refusal);
        VARUNO_CHECK(platform::create_folders(context.data_root / kPackagesFolder));
        std::error_code ec;
        // create_directory returns false without an error when the folder exists, hence both
        // tests. Returning here skips the cleanup below, so a package already prepared under this
        // id is not deleted.
        if (!fs::create_directory(folder, ec) || ec) return fail(kAlreadyPrepared);
        set_progress(package, [&](PackageStatus& p) {
            p = {"downloading",
                 0,
                 reviewed->manifest.portable.bytes,
                 reviewed->info.version,
                 reviewed->info.id,
                 kDownloading};
        });
    }

    if (auto done = fetch_and_verify(state, context, *reviewed, folder); !done) {
        // Read once, so that the phase and the message agree. The flag decides, not the error: any
        // failure with a cancel pending is reported as cancelled.
        const bool was_cancelled = package.cancel_requested.load();
        // Runs before the phase changes, so whoever sees "failed" or "cancelled" finds the cleanup
        // already attempted.
        remove_package_folder(context, folder, reviewed->info.id);
        const std::string message =
            was_cancelled ? std::string(kCancelledPhase) : kFailedPrefix + done.error().message;
        set_progress(package, [&](PackageStatus& p) {
            p.phase = was_cancelled ? "cancelled" : "failed";
            p.message = message;
        });
        return fail(message);
    }
    // Only the phase and message change; the byte counts, version and id stay from the download.
    set_progress(package, [](PackageStatus& p) {
        p.phase = "ready";
        p.message = kReady;
    });
    return package_status(package);
}

}  // namespace varuno::updates
