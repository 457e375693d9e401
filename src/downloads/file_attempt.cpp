#include "downloads/file_attempt.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "downloads/scheduling/checkpoints.hpp"
#include "platform/files.hpp"
#include "platform/safe_path.hpp"

namespace varuno::downloads {

namespace {

namespace fs = std::filesystem;

constexpr int kRangeNotSatisfiable = 416;

// Files that can only come from an import of the official launcher's installation.
bool is_imported_file(const fs::path& target) {
    for (const auto& part : target)
        if (part.native() == "imported") return true;
    return target.filename().native().starts_with("custom-");
}

// A header as text only when every byte is visible ASCII (or a tab); anything else reads empty.
std::string_view visible_ascii(std::optional<std::string_view> value) {
    if (!value) return {};
    for (unsigned char c : *value)
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return {};
    return *value;
}

std::string expected_content_range(std::uint64_t offset, std::uint64_t size) {
    return fmt::format("bytes {}-{}/{}", offset, size == 0 ? 0 : size - 1, size);
}

bool given_up(const JobControl& control, const std::atomic<bool>* stop) {
    return control.cancelled.load() || (stop && stop->load());
}

Status remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail_os(errno);
    return {};
}

struct Attempt {
    platform::HttpClient& client;
    const DownloadItem& item;
    JobControl& control;
    const FetchRules& rules;
    const fs::path& part;
    const std::string& key;  // the in-flight entry: the target path

    Status run() {
        std::uint64_t offset = 0;
        struct stat st {};
        const bool exists = ::stat(part.c_str(), &st) == 0;
        if (exists) offset = static_cast<std::uint64_t>(st.st_size);
        // A part file that reached the official size cannot be resumed into a valid file.
        if (exists && offset >= item.size) {
            VARUNO_CHECK(remove_file(part));
            offset = 0;
        }

        platform::HttpRequest request{.url = item.url};
        if (offset > 0) request.range_from = offset;

        platform::UniqueFd fd;
        std::uint64_t count = 0;
        platform::HttpHandlers handlers;
        handlers.on_head = [&](const platform::HttpResponse& head) -> Status {
            if (rules.watch) rules.watch->heard();
            // A server that cannot serve the rest of this part file never will: the part file
            // goes, so the next attempt (or the next run) asks for the whole file.
            const bool refused_range =
                head.status == kRangeNotSatisfiable ||
                (head.status == 206 && visible_ascii(head.header("content-range")) !=
                                           expected_content_range(offset, item.size));
            if (offset > 0 && refused_range) VARUNO_CHECK(remove_file(part));
            VARUNO_CHECK(platform::check_http_status(head));
            // A redirect the shared client did not follow has no file in it.
            if (head.status >= 300 && head.status < 400)
                return std::unexpected(platform::http_status_failure(head.status));
            if (head.status == 206) {
                if (refused_range) return fail(std::string(message::range_mismatch));
            } else {
                offset = 0;  // the whole file follows
            }
            const int mode = offset > 0 ? O_APPEND : O_TRUNC;
            VARUNO_TRY(opened,
                       platform::open_file(part, O_WRONLY | O_CREAT | O_NOFOLLOW | mode, 0644));
            fd = std::move(opened);
            count = offset;
            control.set_in_flight(key, offset);
            return {};
        };
        handlers.on_body = [&](std::string_view piece) -> Status {
            if (rules.watch) rules.watch->heard();
            VARUNO_CHECK(fetch_checkpoint(control, rules.stop));
            count += piece.size();
            // Checked before the piece is written: no byte past the official size lands on disk.
            if (count > item.size) return fail(std::string(message::over_official_size));
            VARUNO_CHECK(throttle_download(control, piece.size()));
            VARUNO_CHECK(platform::write_all(fd.get(), piece));
            control.transferred += piece.size();
            control.set_in_flight(key, count);
            return {};
        };
        // Also while the server sends nothing, so a stalled download still sees pause and cancel.
        handlers.poll = [&]() -> Status {
            const base::Clock::Instant before = control.clock->now();
            VARUNO_CHECK(fetch_checkpoint(control, rules.stop));
            if (rules.watch) rules.watch->waiting(control.clock->now() - before);
            return {};
        };

        VARUNO_TRY(response, client.send(request, handlers));
        (void)response;
        if (!fd) return fail_os(EIO);  // the head handler opens it before any success
        if (rules.sync_part) {
            if (::fsync(fd.get()) != 0) return fail_os(errno);
        } else {
            // The placer waits for the data; the disk can start on it now.
            ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        VARUNO_CHECK(fd.close());

        VARUNO_TRY(valid, verify_download(item, part));
        if (!valid) {
            VARUNO_CHECK(remove_file(part));
            return fail(std::string(message::integrity_failed));
        }
        return {};
    }
};

// A file (or a link) at the target is replaced in one rename; a folder is never removed.
Status put_in_place(const fs::path& part, const fs::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(std::string(message::target_is_folder));
    if (::rename(part.c_str(), target.c_str()) != 0) {
        if (errno == EISDIR) return fail(std::string(message::target_is_folder));
        return fail_os(errno);
    }
    return {};
}

}  // namespace

Status fetch_checkpoint(const JobControl& control, const std::atomic<bool>* stop) {
    if (!stop) return wait_if_paused(control);
    for (;;) {
        if (stop->load()) return fail(std::string(message::cancelled));
        if (!control.paused.load() || control.cancelled.load()) return wait_if_paused(control);
        control.clock->sleep_for(kPausePoll);
    }
}

Result<FetchedPart> fetch_verified_part(platform::HttpClient& client, const DownloadItem& item,
                                        JobControl& control, FetchRules rules) {
    if (!item.url.empty()) VARUNO_CHECK(check_download_host(item.url));

    VARUNO_TRY(already_valid, verify_download(item, item.path));
    if (already_valid) {
        control.done += item.size;
        return FetchedPart{.already_valid = true};
    }
    if (item.url.empty())
        return fail(std::string(is_imported_file(item.path) ? message::imported_file_missing
                                                            : message::loader_file_missing));

    const fs::path folder = item.path.parent_path();
    if (folder.empty()) return fail(std::string(message::bad_target_path));
    VARUNO_CHECK(platform::create_folders(folder));
    if (item.path.filename().empty()) return fail(std::string(message::bad_file_name));
    VARUNO_TRY(part,
               platform::resolve_safe_path(folder, part_file_path(item.path).filename().native()));

    const std::string key = item.path.string();
    for (int attempt = 0;; ++attempt) {
        VARUNO_CHECK(fetch_checkpoint(control, rules.stop));
        if (rules.watch) rules.watch->attempt_started(attempt + 1);
        Status outcome = Attempt{client, item, control, rules, part, key}.run();
        if (outcome) return FetchedPart{.already_valid = false, .part = std::move(part)};
        // The last failure is the answer once the job is cancelled or the attempts are used up.
        if (given_up(control, rules.stop) || attempt + 1 == kDownloadAttempts)
            return std::unexpected(std::move(outcome).error());
        control.clock->sleep_for(kFirstRetryWait * (1 << attempt));
    }
}

Status sync_part_file(const fs::path& part) {
    VARUNO_TRY(fd, platform::open_file(part, O_RDONLY | O_NOFOLLOW));
    if (::fdatasync(fd.get()) != 0) return fail_os(errno);
    return fd.close();
}

Status place_verified_part(const fs::path& part, const DownloadItem& item, JobControl& control) {
    VARUNO_CHECK(put_in_place(part, item.path));
    control.clear_in_flight(item.path.string());
    control.done += item.size;
    return {};
}

}  // namespace varuno::downloads
