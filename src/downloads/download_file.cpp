#include "downloads/download_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/safe_path.hpp"
#include "base/text.hpp"
#include "downloads/job.hpp"
#include "downloads/scheduling/checkpoints.hpp"
#include "platform/files.hpp"

namespace varuno::downloads {

namespace {

namespace fs = std::filesystem;

std::string part_file_name(const fs::path& file_name) {
    return base::decode_output_line(file_name.native()) + std::string(kPartFileSuffix);
}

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

// wait_if_paused that also lets go once a batch has been abandoned.
Status checkpoint(const JobControl& control, const std::atomic<bool>* abandoned) {
    if (!abandoned) return wait_if_paused(control);
    for (;;) {
        if (abandoned->load()) return fail(std::string(message::cancelled));
        if (!control.paused.load() || control.cancelled.load()) return wait_if_paused(control);
        control.clock->sleep_for(kPausePoll);
    }
}

bool given_up(const JobControl& control, const std::atomic<bool>* abandoned) {
    return control.cancelled.load() || (abandoned && abandoned->load());
}

Status remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail_os(errno);
    return {};
}

struct Attempt {
    platform::HttpClient& client;
    const DownloadItem& item;
    JobControl& control;
    const std::atomic<bool>* abandoned;
    const fs::path& part;
    const std::string& key;  // the in-flight entry: the target path
    PartSync sync;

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
            VARUNO_CHECK(platform::check_http_status(head));
            // A redirect the shared client did not follow has no file in it.
            if (head.status >= 300 && head.status < 400)
                return std::unexpected(platform::http_status_failure(head.status));
            if (head.status == 206) {
                if (visible_ascii(head.header("content-range")) !=
                    expected_content_range(offset, item.size))
                    return fail(std::string(message::range_mismatch));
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
            VARUNO_CHECK(checkpoint(control, abandoned));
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
        handlers.poll = [&]() -> Status { return checkpoint(control, abandoned); };

        VARUNO_TRY(response, client.send(request, handlers));
        (void)response;
        if (!fd) return fail_os(EIO);  // the head handler opens it before any success
        if (sync == PartSync::in_attempt && ::fsync(fd.get()) != 0) return fail_os(errno);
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

Result<FetchedPart> fetch_verified_part(platform::HttpClient& client, const DownloadItem& item,
                                        JobControl& control, const std::atomic<bool>* abandoned,
                                        PartSync sync) {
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
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail_os(ec.value());
    const fs::path name = item.path.filename();
    if (name.empty()) return fail(std::string(message::bad_file_name));
    VARUNO_TRY(part, platform::resolve_safe_path(folder, part_file_name(name)));

    const std::string key = item.path.string();
    for (int attempt = 0;; ++attempt) {
        VARUNO_CHECK(checkpoint(control, abandoned));
        Status outcome = Attempt{client, item, control, abandoned, part, key, sync}.run();
        if (outcome) return FetchedPart{.already_valid = false, .part = std::move(part)};
        // The last failure is the answer once the job is cancelled or the attempts are used up.
        if (given_up(control, abandoned) || attempt + 1 == kDownloadAttempts)
            return std::unexpected(std::move(outcome).error());
        control.clock->sleep_for(kFirstRetryWait * (1 << attempt));
    }
}

Status place_verified_part(const fs::path& part, const DownloadItem& item, JobControl& control) {
    VARUNO_CHECK(put_in_place(part, item.path));
    control.clear_in_flight(item.path.string());
    control.done += item.size;
    return {};
}

Status wait_if_paused_or_abandoned(const JobControl& control, const std::atomic<bool>& abandoned) {
    return checkpoint(control, &abandoned);
}

fs::path part_file_path(const fs::path& target) {
    return target.parent_path() / part_file_name(target.filename());
}

Result<bool> download_file(platform::HttpClient& client, const DownloadItem& item,
                           JobControl& control) {
    VARUNO_TRY(fetched, fetch_verified_part(client, item, control, nullptr, PartSync::in_attempt));
    if (fetched.already_valid) return true;
    VARUNO_CHECK(place_verified_part(fetched.part, item, control));
    return false;
}

}  // namespace varuno::downloads
