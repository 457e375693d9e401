#include "downloads/file_attempt.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/ascii.hpp"
#include "base/side_by_side.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job.hpp"
#include "downloads/checkpoints.hpp"
#include "platform/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"

namespace varuno::downloads {

namespace {

namespace fs = std::filesystem;

constexpr int kRangeNotSatisfiable = 416;

// A large file's bytes go to the disk while the rest still comes, in steps of this size, so its
// sync at the end has little left to write.
constexpr std::uint64_t kWriteBackStep = 4 * 1024 * 1024;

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

// Creates `folder` and its missing parents, noting each parent that received a folder's name.
Status make_folder(const fs::path& folder, NewNames& names) {
    // Only on the way to a folder that is missing: the first one that exists.
    fs::path existing = folder;
    struct stat st {};
    while (existing.has_relative_path() && ::stat(existing.c_str(), &st) != 0)
        existing = existing.parent_path();
    VARUNO_CHECK(platform::create_folders(folder));
    for (fs::path made = folder; made != existing && made.has_relative_path();
         made = made.parent_path())
        names.add(made.parent_path());
    return {};
}

struct Attempt {
    platform::HttpClient& client;
    const DownloadItem& item;
    JobControl& control;
    const FetchRules& rules;
    PartFile& part;
    const std::string& key;  // the in-flight entry: the target path

    Status run() {
        VARUNO_TRY(offset, part.length());
        // A part file that reached the official size cannot be resumed into a valid file.
        if (offset > 0 && offset >= item.size) {
            VARUNO_CHECK(part.discard());
            offset = 0;
        }

        platform::HttpRequest request{.url = item.url};
        if (offset > 0) request.range_from = offset;

        bool answered = false;
        std::uint64_t count = 0;
        platform::HttpHandlers handlers;
        handlers.on_head = [&](const platform::HttpResponse& head) -> Status {
            if (rules.watch) rules.watch->heard();
            // A server that cannot serve the rest of this part file never will: the part file
            // starts again, so the next attempt (or the next run) asks for the whole file.
            const bool refused_range =
                head.status == kRangeNotSatisfiable ||
                (head.status == 206 && visible_ascii(head.header("content-range")) !=
                                           expected_content_range(offset, item.size));
            if (offset > 0 && refused_range) VARUNO_CHECK(part.discard());
            VARUNO_CHECK(platform::check_http_status(head));
            // A redirect the shared client did not follow has no file in it.
            if (head.status >= 300 && head.status < 400)
                return std::unexpected(platform::http_status_failure(head.status));
            if (head.status == 206) {
                if (refused_range) return fail(std::string(message::range_mismatch));
            } else if (offset > 0) {
                VARUNO_CHECK(part.restart());  // the whole file follows
                offset = 0;
            }
            answered = true;
            part.answered();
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
            VARUNO_CHECK(part.append(piece));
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
        if (!answered) return fail_os(EIO);  // the head handler runs before any success

        if (!part.matches(item)) {
            VARUNO_CHECK(part.discard());
            return fail(std::string(message::integrity_failed));
        }
        if (!rules.sync_part) {
            part.start_write_back();
            return {};
        }
        return part.sync_and_close();
    }
};

// A file (or a link) at the target is replaced in one rename; a folder is never removed.
Status put_in_place(const fs::path& part, const fs::path& target) {
    if (::rename(part.c_str(), target.c_str()) != 0) {
        if (errno == EISDIR) return fail(std::string(message::target_is_folder));
        return fail_os(errno);
    }
    return {};
}

Status check_host(const DownloadItem& item, AcceptedHosts* hosts) {
    if (hosts) return hosts->check(item.url);
    VARUNO_TRY(parsed, check_download_host(item.url));
    (void)parsed;
    return {};
}

bool folder_gone(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

PartFile::PartFile(fs::path path, platform::UniqueFd fd, ChecksumKind kind)
    : path_(std::move(path)), fd_(std::move(fd)), kind_(kind), hasher_(kind) {}

Result<PartFile> PartFile::open(const fs::path& path, ChecksumKind kind, NewNames& names) {
    constexpr int kFlags = O_RDWR | O_CREAT;
    auto opened = platform::open_no_follow(path, kFlags, 0644);
    if (!opened && opened.error() == ENOENT) {
        VARUNO_CHECK(make_folder(path.parent_path(), names));
        opened = platform::open_no_follow(path, kFlags, 0644);
    }
    if (!opened) {
        if (opened.error() == ELOOP) return fail(std::string(platform::kLinkPathMessage));
        return fail_os(opened.error());
    }
    // A pipe or a device there is nothing this launcher wrote.
    if (!S_ISREG(opened->status.st_mode)) return fail_os(ENOTSUP);
    PartFile part(path, std::move(opened->fd), kind);
    part.device_ = opened->status.st_dev;
    if (opened->status.st_size == 0) part.hashed_ = 0;
    part.keep_ = opened->status.st_size > 0;
    return part;
}

Result<std::uint64_t> PartFile::length() {
    if (hashed_) return *hashed_;
    hasher_ = platform::Hasher(kind_);
    if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return fail_os(errno);
    VARUNO_TRY(bytes, platform::feed_open_file(fd_.get(), hasher_));
    hashed_ = bytes;
    return bytes;
}

Status PartFile::restart() {
    if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) < 0)
        return fail_os(errno);
    hasher_ = platform::Hasher(kind_);
    hashed_ = 0;
    written_back_ = 0;
    return {};
}

Status PartFile::discard() {
    keep_ = false;
    return restart();
}

Status PartFile::append(std::string_view piece) {
    Status written = platform::write_all(fd_.get(), piece);
    if (!written) {
        hashed_.reset();  // part of the piece may be there
        return written;
    }
    hasher_.update(piece);
    *hashed_ += piece.size();
    if (*hashed_ - written_back_ >= kWriteBackStep) {
        ::sync_file_range(fd_.get(), static_cast<off_t>(written_back_),
                          static_cast<off_t>(*hashed_ - written_back_), SYNC_FILE_RANGE_WRITE);
        written_back_ = *hashed_;
    }
    return {};
}

bool PartFile::matches(const DownloadItem& item) {
    if (hashed_ != item.size) return false;
    hashed_.reset();  // the digest is taken; a later look hashes again
    return base::ascii_iequal(hasher_.finish_hex(), item.checksum.hex);
}

void PartFile::start_write_back() {
    ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Status PartFile::sync_and_close() {
    if (!fd_) return {};  // synced by its fetch
    if (::fdatasync(fd_.get()) != 0) return fail_os(errno);
    return fd_.close();
}

Status PartFile::close_synced() {
    if (!fd_) return {};
    return fd_.close();
}

std::uint64_t PartFile::give_up() {
    if (!keep_) {
        ::unlink(path_.c_str());
        return 0;
    }
    struct stat st {};
    const int got = fd_ ? ::fstat(fd_.get(), &st) : ::stat(path_.c_str(), &st);
    return got == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

Status fetch_checkpoint(const JobControl& control, const std::atomic<bool>* stop) {
    if (!stop) return wait_if_paused(control);
    for (;;) {
        if (stop->load()) return fail(std::string(message::cancelled));
        if (!control.paused.load() || control.cancelled.load()) return wait_if_paused(control);
        control.clock->sleep_for(kPausePoll);
    }
}

Result<std::optional<PartFile>> fetch_verified_part(platform::HttpClient& client,
                                                    const DownloadItem& item, JobControl& control,
                                                    FetchRules rules) {
    if (!item.url.empty()) VARUNO_CHECK(check_host(item, rules.hosts));

    VARUNO_TRY(already_valid,
               rules.in_place ? Result<bool>(true) : verify_download(item, item.path));
    if (already_valid) {
        control.done += item.size;
        return std::nullopt;
    }
    if (item.url.empty())
        return fail(std::string(is_imported_file(item.path) ? message::imported_file_missing
                                                            : message::loader_file_missing));
    // A file the job's document names is fetched only once that document is the one to play.
    VARUNO_CHECK(wait_for_confirmed_document(control));

    const fs::path folder = item.path.parent_path();
    if (folder.empty()) return fail(std::string(message::bad_target_path));
    if (item.path.filename().empty()) return fail(std::string(message::bad_file_name));
    const fs::path part_name = part_file_path(item.path).filename();
    VARUNO_CHECK(platform::check_safe_text(part_name.native()));
    VARUNO_TRY(part, PartFile::open(folder / part_name, item.checksum.kind, *rules.names));

    const std::string key = item.path.string();
    for (int attempt = 0;; ++attempt) {
        Status outcome = fetch_checkpoint(control, rules.stop);
        if (outcome) {
            if (rules.watch) rules.watch->attempt_started(attempt + 1);
            outcome = Attempt{client, item, control, rules, part, key}.run();
            if (outcome) return std::optional<PartFile>(std::move(part));
        }
        // The last failure is the answer once the job is cancelled or the attempts are used up;
        // a full disk is no better a second later.
        if (given_up(control, rules.stop) || attempt + 1 == kDownloadAttempts ||
            outcome.error().code == kNoSpaceCode) {
            // What stays for a retry still counts as fetched; a part at the official size
            // never resumes, and one that went holds nothing.
            const std::uint64_t kept = part.give_up();
            if (kept > 0 && kept < item.size)
                control.set_in_flight(key, kept);
            else
                control.clear_in_flight(key);
            return std::unexpected(std::move(outcome).error());
        }
        control.clock->sleep_for(kFirstRetryWait * (1 << attempt));
    }
}

bool make_empty_part(const DownloadItem& item, NewNames& names) {
    if (item.url.empty() || item.path.filename().empty()) return false;
    const fs::path folder = item.path.parent_path();
    if (folder.empty()) return false;
    struct stat st {};
    if (::lstat(item.path.c_str(), &st) == 0 || errno != ENOENT) return false;
    const fs::path part = part_file_path(item.path);
    if (!platform::check_safe_text(part.filename().native())) return false;
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(part.c_str(), kFlags, 0644);
    if (fd < 0 && errno == ENOENT) {
        if (!make_folder(folder, names)) return false;
        fd = ::open(part.c_str(), kFlags, 0644);
    }
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void remove_empty_part(const DownloadItem& item) {
    const fs::path part = part_file_path(item.path);
    struct stat st {};
    if (::lstat(part.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(part.c_str());
}

Status place_verified_part(PartFile part, const DownloadItem& item, JobControl& control,
                           NewNames& names) {
    Status synced = part.sync_and_close();
    if (!synced) {
        control.clear_in_flight(item.path.string());
        return synced;
    }
    return place_synced_part(std::move(part), item, control, names);
}

Status place_synced_part(PartFile part, const DownloadItem& item, JobControl& control,
                         NewNames& names) {
    Status placed = part.close_synced();
    if (placed) placed = put_in_place(part.path(), item.path);
    // Placed or not, the part is done with: a whole part file is fetched again, never resumed.
    control.clear_in_flight(item.path.string());
    VARUNO_CHECK(std::move(placed));
    names.add(item.path.parent_path());
    control.done += item.size;
    return {};
}

Status sync_folders(const NewNames& names, std::size_t threads) {
    const std::vector<std::string> folders(names.folders().begin(), names.folders().end());
    return base::each_side_by_side(folders.size(), threads, [&](std::size_t i) -> Status {
        Status synced = platform::fsync_dir(folders[i]);
        if (synced || folder_gone(folders[i])) return {};
        return synced;
    });
}

}  // namespace varuno::downloads
