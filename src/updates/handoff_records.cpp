/*
 * Reads and writes the small JSON records of an update hand-off and builds the paths they live at.
 * Reading refuses a link and limits the size before it parses; writing fills a temporary file and
 * renames it over the target. A reference becomes a path only after both its parts parse as UUIDs,
 * and a pending record must pass that same test before it is returned.
 */
#include "updates/handoff_records.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/uuid.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"

namespace varuno::updates {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTooLarge = "업데이트 복구 기록이 너무 큽니다.";
constexpr const char* kNoParent = "업데이트 기록 경로가 없습니다.";

// The path itself, not what a link names: a link is refused.
Status check_not_link(const fs::path& path) {
    struct stat st {};
    // A missing path is a failure here, so callers that allow one ask exists_following first.
    if (::lstat(path.c_str(), &st) != 0) return fail_os();
    if (S_ISLNK(st.st_mode)) return fail(kUpdateLinkSentence);
    return {};
}

bool exists_following(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

template <class T>
Result<T> read_record_file(const fs::path& path) {
    VARUNO_CHECK(check_not_link(path));
    VARUNO_TRY(bytes, platform::read_whole_file(path, kRecordFileLimit, kTooLarge));
    return record::read<T>(bytes);
}

Status write_record_text(const fs::path& path, std::string_view content) {
    if (!path.has_parent_path() || path.parent_path().empty()) return fail(kNoParent);
    const fs::path parent = path.parent_path();
    VARUNO_CHECK(check_not_link(parent));
    if (exists_following(path)) VARUNO_CHECK(check_not_link(path));
    VARUNO_TRY(temp,
               platform::resolve_safe_path(parent, ".record-" + platform::new_uuid_v4() + ".tmp"));
    VARUNO_TRY(fd, platform::open_file(temp, O_WRONLY | O_CREAT | O_EXCL, 0666));
    // The data is synced and the file closed before the rename, so the target's name never moves
    // to content whose write has failed. Gathering the steps in one lambda lets a single unlink
    // clean up after any of them.
    auto written = [&]() -> Status {
        VARUNO_CHECK(platform::write_all(fd.get(), content));
        if (::fsync(fd.get()) != 0) return fail_os();
        VARUNO_CHECK(fd.close());
        if (::rename(temp.c_str(), path.c_str()) != 0) return fail_os();
        return {};
    }();
    if (!written) ::unlink(temp.c_str());
    return written;
}

}  // namespace

Result<fs::path> update_record_path(const Reference& reference, const fs::path& root) {
    // Parsing comes before the texts enter a path, so a package of ".." is refused here.
    VARUNO_CHECK(base::parse_uuid(reference.package));
    VARUNO_CHECK(base::parse_uuid(reference.attempt));
    return platform::resolve_safe_path(
        root, "updates/" + reference.package + "/apply/" + reference.attempt);
}

Result<fs::path> update_journal_path(const fs::path& root, const Reference& reference) {
    VARUNO_TRY(folder, update_record_path(reference, root));
    return folder / "journal.json";
}

Status frontend_ready_marker(const PendingUpdate& pending) {
    VARUNO_TRY(folder, update_record_path(pending.reference, pending.root));
    VARUNO_TRY(marker,
               platform::resolve_safe_path(folder, pending.recovery_start ? "recovered-ready.json"
                                                                          : "frontend-ready.json"));
    return write_update_reference(marker, pending.reference);
}

Result<Reference> read_reference_file(const fs::path& path) {
    return read_record_file<Reference>(path);
}

Result<Journal> read_update_journal(const fs::path& path) {
    return read_record_file<Journal>(path);
}

Result<std::optional<Reference>> read_pending_update(const fs::path& root) {
    VARUNO_TRY(path, platform::resolve_safe_path(root, kPendingFileName));
    // Only an absent file means no pending update; one that is present but does not read is a
    // failure.
    if (!exists_following(path)) return std::optional<Reference>{};
    VARUNO_TRY(reference, read_reference_file(path));
    // Called for its checks alone; the path is dropped.
    VARUNO_CHECK(update_record_path(reference, root));
    return std::optional<Reference>(std::move(reference));
}

Status write_update_reference(const fs::path& path, const Reference& reference) {
    return write_record_text(path, record::write(reference));
}

Status write_update_text(const fs::path& path, std::string_view text) {
    // The file holds a JSON string, so the text ab is stored as "ab" with its quotes. `text` must
    // be valid UTF-8, or dump() throws.
    return write_record_text(path, nlohmann::json(std::string(text)).dump());
}

Result<fs::path> check_executable_path(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return fail(os_error_text(ec.value()));
    // For /a/b this tests /a/b, /a and then /, which is its own parent and ends the loop.
    for (fs::path at = canonical;; at = at.parent_path()) {
        VARUNO_CHECK(check_not_link(at));
        if (at == at.parent_path()) break;
    }
    return canonical;
}

}  // namespace varuno::updates
