#include "minecraft/version_manifest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json_member.hpp"
#include "base/record.hpp"
#include "downloads/hosts.hpp"
#include "downloads/offline_start.hpp"
#include "downloads/checkpoints.hpp"
#include "minecraft/stored_version.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::minecraft {

using base::json_member;
using base::json_text_member;

namespace {

// Ends a list's read that took too long; the stored versions answer in its place.
constexpr std::string_view kListWaitOver = "공식 버전 서버의 응답이 늦어 설치된 버전으로 목록을 보여 줍니다.";

// An answer that is not the manifest: an error status or a page (a busy host, a network's login
// page). It says nothing about the versions, so it counts as none for an offline start.
Failure manifest_host_error(int status) {
    std::string sentence(message::manifest_host_error);
    if (status != 200) {
        const std::size_t end = sentence.find('.');
        sentence.insert(end, " (HTTP " + std::to_string(status) + ")");
    }
    return Failure(std::move(sentence), std::string(downloads::kUnusableAnswerCode));
}

// Ordered, so the entries reach the page with their members as published. `poll` in place of
// the job's own, for a reader with a deadline of its own.
Result<nlohmann::ordered_json> fetch_manifest(platform::HttpClient& client,
                                              const downloads::JobControl* control,
                                              std::function<Status()> poll = {}) {
    if (!poll) poll = downloads::job_poll(control);
    VARUNO_TRY(response, client.fetch({.url = std::string(kVersionManifestUrl), .compressed = true},
                                      kVersionManifestLimit, message::manifest_too_large,
                                      std::move(poll), downloads::job_quiet(control)));
    if (response.status != 200) return fail(manifest_host_error(response.status));
    auto manifest = record::read<nlohmann::ordered_json>(response.body);
    if (!manifest) return fail(manifest_host_error(response.status));
    return manifest;
}

const nlohmann::ordered_json* listed_entry(const nlohmann::ordered_json& versions,
                                           std::string_view id) {
    for (const nlohmann::ordered_json& entry : versions) {
        const std::string* entry_id = json_text_member(entry, "id");
        if (entry_id && *entry_id == id) return &entry;
    }
    return nullptr;
}

// Whether `path` is a plain file (never a link) holding exactly `bytes`.
bool holds_exactly(const std::filesystem::path& path, std::string_view bytes) {
    auto opened = platform::open_no_follow(path, O_RDONLY);
    if (!opened || !S_ISREG(opened->status.st_mode) ||
        static_cast<std::uint64_t>(opened->status.st_size) != bytes.size())
        return false;
    auto content = platform::read_fd_whole(opened->fd.get(), bytes.size(), {});
    return content && *content == bytes;
}

// A temporary file an interrupted write left beside the document or its checksum goes, as a
// rewrite would take it.
Status drop_temporaries(const std::filesystem::path& data_root, std::string_view id) {
    VARUNO_TRY(target, version_document_path(data_root, id));
    VARUNO_TRY(checksum, stored_sha1_path(target));
    for (const std::filesystem::path& left : {target, checksum}) {
        const std::filesystem::path temp = left.parent_path() / stored_temporary_name(left);
        struct stat st {};
        if (::lstat(temp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(temp.c_str());
    }
    return {};
}

// The verified bytes go to <id>.json.tmp beside the target, are synced, then renamed over it:
// the old file stays whole until the new one takes its place. Its checksum follows it.
Status store_document(const std::filesystem::path& data_root, std::string_view id,
                      std::string_view body, std::string_view sha1) {
    VARUNO_TRY(target, version_document_path(data_root, id));
    // A document that already stands with its checksum is left as it is: every install reads
    // it again, and two synced rewrites of the same bytes cost more than the files it checks.
    // Both were put in place only after their sync, so what stands is on stable storage.
    VARUNO_TRY(checksum, stored_sha1_path(target));
    if (holds_exactly(checksum, sha1) && holds_exactly(target, body))
        return drop_temporaries(data_root, id);
    VARUNO_CHECK(platform::create_folders(target.parent_path()));
    const std::string temp_name = stored_temporary_name(target);
    // The temporary name passes the same rule as the target (a link there is refused).
    VARUNO_CHECK(platform::resolve_safe_path(target.parent_path(), temp_name));
    VARUNO_CHECK(platform::write_file_atomic(target, body, temp_name));
    return store_version_sha1(target, sha1);
}

// The document `manifest` lists for `id`: none when the stored one is it (its bytes have the
// listed SHA-1), so it is not fetched again; else fetched, verified and stored.
Result<std::optional<VersionJson>> take_listed(platform::HttpClient& client,
                                               const std::filesystem::path& data_root,
                                               std::string_view id,
                                               const nlohmann::ordered_json& manifest,
                                               const downloads::JobControl* control) {
    const nlohmann::ordered_json* versions = json_member(manifest, "versions");
    // JSON without the list (a portal's or a proxy's own answer) tells nothing of the versions
    // either: a stored document still serves an offline start.
    if (!versions || !versions->is_array())
        return fail(Failure(std::string(message::manifest_malformed), std::string(downloads::kUnusableAnswerCode)));
    const nlohmann::ordered_json* entry = listed_entry(*versions, id);
    if (!entry) return fail(std::string(message::version_not_listed));
    const std::string* address = json_text_member(*entry, "url");
    if (!address) return fail(std::string(message::version_url_missing));
    VARUNO_CHECK(downloads::check_download_host(*address));
    const std::string* sha1 = json_text_member(*entry, "sha1");
    if (sha1 && !sha1->empty() && read_stored_version(data_root, id, *sha1)) {
        VARUNO_CHECK(drop_temporaries(data_root, id));
        return std::nullopt;
    }

    VARUNO_TRY(response, client.fetch({.url = *address, .compressed = true}, kVersionDocumentLimit,
                                      message::version_integrity, downloads::job_poll(control),
                                      downloads::job_quiet(control)));
    if (!sha1 || platform::digest_hex(platform::HashKind::sha1, response.body) != *sha1)
        return fail(std::string(message::version_integrity));
    VARUNO_TRY(document, record::read<nlohmann::json>(response.body));
    VARUNO_CHECK(store_document(data_root, id, response.body, *sha1));
    return document;
}

// Held for every fetch or write of a version document.
Result<base::Permit> take_document_lock(const downloads::JobControl* control) {
    if (control) return downloads::wait_for_permit(version_document_lock(), *control);
    return version_document_lock().acquire();
}

// A launch starts an installed version without the official host, from the stored document
// while it still has its checksum: none, as for a stored document that is current. `listed`
// asks the host for what the manifest lists.
template <class Listed>
Result<std::optional<VersionJson>> refresh_official(const std::filesystem::path& data_root,
                                                    std::string_view id,
                                                    const downloads::JobControl* control,
                                                    Listed&& listed) {
    return downloads::asked_or_stored(control, listed, [&]() -> Result<std::optional<VersionJson>> {
        VARUNO_TRY(stored, read_stored_version(data_root, id));
        (void)stored;
        return std::nullopt;
    });
}

// Under the document lock, taken by the caller.
Result<VersionJson> fetch_official(platform::HttpClient& client,
                                   const std::filesystem::path& data_root, std::string_view id,
                                   const downloads::JobControl* control) {
    VARUNO_TRY(fresh, refresh_official(data_root, id, control,
                                       [&]() -> Result<std::optional<VersionJson>> {
                                           VARUNO_TRY(manifest, fetch_manifest(client, control));
                                           return take_listed(client, data_root, id, manifest, control);
                                       }));
    if (fresh) return std::move(*fresh);
    return read_stored_version(data_root, id);
}

}  // namespace

Result<nlohmann::ordered_json> list_versions(platform::HttpClient& client,
                                             const std::filesystem::path& data_root,
                                             const downloads::JobControl* control) {
    const std::shared_ptr<base::Clock> clock = control ? control->clock : base::real_clock();
    const base::Clock::Instant until = clock->now() + kManifestWaitAtMost;
    // Read once the wait is over; while it is empty the host is all there is to wait for.
    std::optional<nlohmann::ordered_json> stored;
    const std::function<Status()> job = downloads::job_poll(control);
    auto poll = [&]() -> Status {
        if (job) VARUNO_CHECK(job());
        if (stored || clock->now() < until) return {};
        stored = list_stored_versions(data_root);
        if (stored->empty()) return {};
        return fail(std::string(kListWaitOver));
    };
    auto manifest = fetch_manifest(client, control, poll);
    if (stored && !stored->empty()) return std::move(*stored);
    if (!manifest) {
        if (!downloads::got_no_usable_answer(manifest.error())) return manifest;
        if (!stored) stored = list_stored_versions(data_root);
        if (stored->empty()) return manifest;
        return std::move(*stored);
    }
    const nlohmann::ordered_json* versions = json_member(*manifest, "versions");
    return versions ? *versions : nlohmann::ordered_json(nullptr);
}

base::PermitLock& version_document_lock() {
    static const std::shared_ptr<base::PermitLock> lock = base::PermitLock::create();
    return *lock;
}

Result<VersionJson> fetch_version_json(platform::HttpClient& client,
                                       const storage::StoragePaths& paths,
                                       const CustomVersionLookup& custom, std::string_view id,
                                       const downloads::JobControl* control) {
    // What the job holds already needs no lock: a look at the manifest may run beside it.
    const bool keeps = control && control->keeps_version_documents;
    if (keeps)
        if (auto kept = control->kept_version_document(id)) return *kept;
    VARUNO_TRY(permit, take_document_lock(control));
    if (custom) {
        VARUNO_TRY(stored, custom(paths, id));
        if (stored) return std::move(*stored);
    }
    if (!keeps) return fetch_official(client, paths.data_root, id, control);
    if (auto kept = control->kept_version_document(id)) return *kept;
    VARUNO_TRY(fetched, fetch_official(client, paths.data_root, id, control));
    control->keep_version_document(id, std::make_shared<const VersionJson>(fetched));
    return fetched;
}

Result<std::optional<VersionJson>> look_at_listed_version(platform::HttpClient& client,
                                                         const storage::StoragePaths& paths,
                                                         std::string_view id,
                                                         const downloads::JobControl* control) {
    return refresh_official(paths.data_root, id, control, [&]() -> Result<std::optional<VersionJson>> {
        VARUNO_TRY(manifest, fetch_manifest(client, control));
        VARUNO_TRY(permit, take_document_lock(control));
        return take_listed(client, paths.data_root, id, manifest, control);
    });
}

std::string instance_version_id(const instances::Instance& instance) {
    if (instance.imported_version) return *instance.imported_version;
    return instance.version;
}

Result<VersionJson> ensure_version_json(platform::HttpClient& client,
                                        const storage::StoragePaths& paths,
                                        const CustomVersionLookup& custom,
                                        const instances::Instance& instance,
                                        const downloads::JobControl* control) {
    return fetch_version_json(client, paths, custom, instance_version_id(instance), control);
}

}  // namespace varuno::minecraft
