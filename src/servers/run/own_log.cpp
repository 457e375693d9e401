// The ready line of a server found again in its own log, the rolled compressed files included.
#include "servers/run/own_log.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "platform/dir_listing.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "servers/run/server_process.hpp"

namespace varuno::servers {

namespace {

std::chrono::system_clock::time_point changed_at(const struct stat& st) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

bool continues_start(const OwnLogStart& start, const struct stat& st, const std::string& head,
                     std::optional<std::int64_t> born) {
    if (start.device != static_cast<std::uint64_t>(st.st_dev) ||
        start.inode != static_cast<std::uint64_t>(st.st_ino) ||
        start.size > static_cast<std::uint64_t>(st.st_size))
        return false;
    if (start.born && born && *start.born != *born) return false;
    const auto kept = std::min<std::uint64_t>(start.size, kOwnLogHead);
    return !start.head ||
           platform::digest_hex(platform::HashKind::sha256,
                                std::string_view(head).substr(0, kept)) == *start.head;
}

// Looks at the lines of one piece, `partial` holding the unfinished line: on the ready line, how
// much of the piece reaches the end of that line; npos without one.
std::size_t scan(std::string& partial, std::string_view piece) {
    std::size_t taken = 0;
    for (auto end = piece.find('\n', taken); end != std::string_view::npos;
         end = piece.find('\n', taken)) {
        partial.append(piece.substr(taken, end - taken));
        taken = end + 1;
        if (is_ready_line(partial)) return taken;
        partial.clear();
    }
    // A line longer than the limit is no ready line: only its end is kept.
    partial.append(piece.substr(taken));
    if (partial.size() > kAdoptedLineLimit) partial.erase(0, partial.size() - kAdoptedLineLimit);
    return std::string_view::npos;
}

bool holds_ready(std::size_t scanned) { return scanned != std::string_view::npos; }

// The message of a line as the server's logger writes it, behind its bracketed fields and ": "
// ("[12:00:00] [Server thread/INFO]: ", "[12:00:00 INFO]: ", "[..] [..] [minecraft/Server]: ");
// none for a line without them. A player's chat is a message of its own ("<Steve> …"), so it
// never reads as one of the server's.
std::optional<std::string_view> logged_message(std::string_view line) {
    while (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t at = 0;
    while (at < line.size() && line[at] == '[') {
        const std::size_t close = line.find(']', at);
        if (close == std::string_view::npos) return std::nullopt;
        at = close + 1;
        if (line.substr(at).starts_with(": ")) return line.substr(at + 2);
        if (at < line.size() && line[at] == ' ') ++at;
    }
    return std::nullopt;
}

// The lines of a rolled file as they come out of it, the part that was the file the run began
// with left out: its first bytes tell it, and this run's lines follow its size.
class RolledLines {
  public:
    RolledLines(const std::optional<OwnLogStart>& started, bool start_known)
        : started_(started), start_known_(start_known) {
        // Without a start file everything is this run's; without its first bytes on record (or
        // a marker that recorded nothing of the log) nothing can tell it, and the file is left
        // unread.
        if (!started_) decided_ = true;
    }
    bool readable() const { return started_ ? started_->head.has_value() : start_known_; }

    bool take(std::string_view bytes) {
        if (!decided_) {
            const auto need = std::min<std::uint64_t>(started_->size, kOwnLogHead);
            const auto missing = static_cast<std::size_t>(need - head_.size());
            head_.append(bytes.substr(0, missing));
            bytes.remove_prefix(std::min(missing, bytes.size()));
            if (head_.size() < need) return false;
            if (decide()) return true;
        }
        if (skip_ > 0) {
            const auto dropped =
                static_cast<std::size_t>(std::min<std::uint64_t>(skip_, bytes.size()));
            bytes.remove_prefix(dropped);
            skip_ -= dropped;
        }
        return !bytes.empty() && holds_ready(scan(partial_, bytes));
    }

    // At the file's end: a short file is decided on what it held, a last line without its end
    // is looked at too.
    bool finish() {
        if (!decided_ && decide()) return true;
        return skip_ == 0 && is_ready_line(partial_);
    }

  private:
    // Decides whether the file began as the start file, then scans what was held back.
    bool decide() {
        decided_ = true;
        const bool same =
            platform::digest_hex(platform::HashKind::sha256, head_) == *started_->head;
        std::string held = std::move(head_);
        skip_ = same ? started_->size : 0;
        const auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, held.size()));
        skip_ -= dropped;
        return dropped < held.size() &&
               holds_ready(scan(partial_, std::string_view(held).substr(dropped)));
    }

    const std::optional<OwnLogStart>& started_;
    const bool start_known_;
    bool decided_ = false;
    std::string head_;
    std::uint64_t skip_ = 0;
    std::string partial_;
};

}  // namespace

bool OwnLogReadiness::check() {
    if (check_latest()) return true;
    return !started_file_ && check_rolled();
}

bool OwnLogReadiness::stopped_itself() const {
    auto fd = platform::open_file(path_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode) || changed_at(st) < run_start_)
        return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    auto head = own_log_head(fd->get(), size);
    if (!head) return false;
    // The file the ready line was in is read past that line; a file begun since (the log rolled
    // over, or the ready line was in a rolled file) is this run's from its start.
    const std::size_t shared = std::min(head->size(), head_.size());
    const bool same_file = ready_end_ && static_cast<std::uint64_t>(st.st_ino) == inode_ &&
                           size >= *ready_end_ && head->compare(0, shared, head_, 0, shared) == 0;
    std::uint64_t from = same_file ? *ready_end_ : 0;
    // A stop writes its lines last: the end of the file is enough.
    const bool cut = size - from > kStopLinesRead;
    if (cut) from = size - kStopLinesRead;
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    std::size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd->get(), tail.data() + got, tail.size() - got,
                                  static_cast<off_t>(from + got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::string_view text(tail.data(), got);
    if (cut) {
        const std::size_t first = text.find('\n');
        text.remove_prefix(first == std::string_view::npos ? text.size() : first + 1);
    }
    bool stopping = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto message = logged_message(line);
        if (!message) continue;
        // A crash ends in the same stop (the main loop's end and the watchdogs call it): the
        // stop was asked for only where no crash was told since the ready line.
        if (std::ranges::any_of(kCrashMarks, [&](std::string_view mark) {
                return message->find(mark) != std::string_view::npos;
            }))
            return false;
        if (*message == kStoppingLine) stopping = true;
        if (stopping && *message == kSavingWorldsLine) return true;
    }
    return false;
}

bool OwnLogReadiness::check_latest() {
    auto fd = platform::open_file(path_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (changed_at(st) < run_start_) return false;
    const auto inode = static_cast<std::uint64_t>(st.st_ino);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A file rewritten in place or made again under the same inode shows in its first bytes
    // and its birth time, not in its place.
    auto head = own_log_head(fd->get(), size);
    if (!head) return false;
    const auto born = own_log_birth(fd->get());
    const auto shared = std::min(head->size(), head_.size());
    const bool begun_anew = inode != inode_ || size < offset_ ||
                            head->compare(0, shared, head_, 0, shared) != 0 ||
                            (born && born_ && *born != *born_);
    // Another file since the last look (the log began anew): read it from its start.
    if (!seen_ || begun_anew) {
        inode_ = inode;
        offset_ = 0;
        partial_.clear();
        // The file the run began with, still as long and as it began: this run's lines follow
        // what it held.
        started_file_ = !seen_ && started_with_ && continues_start(*started_with_, st, *head, born);
        if (started_file_) offset_ = started_with_->size;
        seen_ = true;
    }
    head_ = std::move(*head);
    born_ = born;
    // Everything new is read at once, a chunk at a time; what was read is never read again.
    std::string chunk;
    while (offset_ < size) {
        chunk.resize(std::min<std::uint64_t>(kAdoptedLogChunk, size - offset_));
        const ssize_t n =
            ::pread(fd->get(), chunk.data(), chunk.size(), static_cast<off_t>(offset_));
        if (n <= 0) return false;
        const std::uint64_t at = offset_;
        offset_ += static_cast<std::uint64_t>(n);
        const std::size_t scanned =
            scan(partial_, std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        if (holds_ready(scanned)) {
            ready_end_ = at + scanned;
            return true;
        }
    }
    return false;
}

bool OwnLogReadiness::check_rolled() {
    const auto logs = path_.parent_path();
    auto listing = platform::open_listing_no_follow(logs);
    if (!listing) return false;
    // A folder that gained no name since the last look gained no rolled file, unless a file
    // read then was not yet whole.
    struct stat folder {};
    if (::fstat(::dirfd(listing->get()), &folder) != 0) return false;
    const std::string folder_key = std::to_string(folder.st_mtim.tv_sec) + '.' +
                                   std::to_string(folder.st_mtim.tv_nsec) + ':' +
                                   std::to_string(folder.st_ino);
    if (folder_key == logs_looked_) return false;
    struct Rolled {
        std::chrono::system_clock::time_point changed;
        std::string name;
        std::string key;
    };
    std::vector<Rolled> found;
    while (const dirent* entry = ::readdir(listing->get())) {
        const std::string name = entry->d_name;
        if (!name.ends_with(kRolledLogSuffix)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(listing->get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || changed_at(st) < run_start_)
            continue;
        std::string key = name;
        key += '\0' + std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
               std::to_string(st.st_mtim.tv_nsec);
        if (!rolled_read_.contains(key)) found.push_back({changed_at(st), name, std::move(key)});
    }
    std::ranges::sort(found,
                      [](const Rolled& a, const Rolled& b) { return a.changed > b.changed; });
    if (found.size() > kRolledLogsRead) found.resize(kRolledLogsRead);
    bool all_whole = true;
    for (const Rolled& rolled : found) {
        // Read once as it stands, even damaged: a file still being written changes its key.
        rolled_read_.insert(rolled.key);
        bool whole = false;
        if (read_rolled(logs / rolled.name, whole)) return true;
        all_whole = all_whole && whole;
    }
    logs_looked_ = all_whole ? folder_key : std::string();
    return false;
}

bool OwnLogReadiness::read_rolled(const std::filesystem::path& file, bool& whole) {
    RolledLines lines(started_with_, start_known_);
    whole = true;
    if (!lines.readable()) return false;
    whole = false;
    auto fd = platform::open_file(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!fd) return false;
    z_stream z{};
    // 16 + the window: gzip members, one after another as a logger may append them.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    std::string in(kAdoptedLogChunk, '\0');
    std::string out(kAdoptedLogChunk, '\0');
    std::uint64_t total = 0;
    bool ready = false;
    bool ended = false;
    int last = Z_OK;
    for (;;) {
        const ssize_t n = ::read(fd->get(), in.data(), in.size());
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(n);
        int status = Z_OK;
        // On until zlib holds nothing back: a full output buffer may leave more to give.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) break;
            const auto got = out.size() - z.avail_out;
            total += got;
            ready = lines.take(std::string_view(out.data(), got));
            last = status;
            // The next member, as a logger that appends to a compressed file writes it.
            if (status == Z_STREAM_END && inflateReset(&z) != Z_OK) status = Z_DATA_ERROR;
        } while (!ready && status != Z_DATA_ERROR && (z.avail_in > 0 || z.avail_out == 0));
        if (ready || total > kRolledLogLimit ||
            (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR))
            break;
    }
    inflateEnd(&z);
    // Whole: it ended at the end of a member, which a file still being compressed does not.
    whole = ended && z.avail_in == 0 && last == Z_STREAM_END;
    return ready || (ended && lines.finish());
}

}  // namespace varuno::servers
