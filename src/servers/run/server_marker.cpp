#include "servers/run/server_marker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/process_table.hpp"
#include "platform/safe_path.hpp"

namespace varuno::servers {

namespace {

constexpr std::size_t kMarkerLimit = 4096;

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// The one process a pending marker started: none when there is none or more than one.
std::optional<pid_t> find_pending_process(const std::filesystem::path& folder,
                                          const ServerMarker& marker) {
    if (!marker.java || !marker.since_ticks || !marker.boot_id ||
        platform::boot_id() != *marker.boot_id)
        return std::nullopt;
    std::optional<pid_t> found;
    for (pid_t pid : platform::list_process_ids()) {
        auto process = platform::read_process(pid, true);
        if (!process || !process->executable || process->start_ticks < *marker.since_ticks ||
            !same_path(*process->executable, *marker.java))
            continue;
        auto cwd = platform::process_working_directory(pid);
        if (!cwd || !same_path(*cwd, folder)) continue;
        if (found) return std::nullopt;  // two claim one start: trust neither
        found = pid;
    }
    return found;
}

ServerMarker completed(ServerMarker marker, pid_t pid) {
    marker.pid = pid;
    marker.start_time = platform::process_start_time(pid);
    return marker;
}

Status write_marker(const std::filesystem::path& folder, const ServerMarker& marker) {
    return platform::write_file_atomic(folder / kServerMarkerName, record::write(marker));
}

}  // namespace

std::chrono::system_clock::time_point marker_run_start(const ServerMarker& marker) {
    if (marker.started_at)
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(*marker.started_at)));
    return std::chrono::system_clock::time_point(std::chrono::seconds(marker.start_time));
}

std::optional<std::string> own_log_head(int fd, std::uint64_t size) {
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kOwnLogHead)), '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return head;
}

std::optional<std::int64_t> own_log_birth(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000 +
           static_cast<std::int64_t>(sx.stx_btime.tv_nsec);
}

std::optional<OwnLogStart> own_log_start(const std::filesystem::path& folder) {
    auto fd = platform::open_file(folder / kServerOwnLog,
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (!fd || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    OwnLogStart start;
    start.device = static_cast<std::uint64_t>(st.st_dev);
    start.inode = static_cast<std::uint64_t>(st.st_ino);
    start.size = static_cast<std::uint64_t>(st.st_size);
    if (auto head = own_log_head(fd->get(), start.size))
        start.head = platform::digest_hex(platform::HashKind::sha256, *head);
    start.born = own_log_birth(fd->get());
    return start;
}

Result<ServerMarker> write_pending_server_marker(const std::filesystem::path& folder,
                                                 const std::filesystem::path& java,
                                                 std::string_view job) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(java, ec);
    if (ec) return fail_os(ec.value());
    ServerMarker marker;
    marker.java = canonical.string();
    marker.since_ticks = platform::boot_clock_ticks();
    marker.boot_id = platform::boot_id();
    marker.started_at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    marker.own_log = own_log_start(folder);
    marker.job = std::string(job);
    VARUNO_CHECK(write_marker(folder, marker));
    return marker;
}

Status write_server_marker(const std::filesystem::path& folder, ServerMarker marker, pid_t pid) {
    return write_marker(folder, completed(std::move(marker), pid));
}

void remove_server_marker(const std::filesystem::path& folder) {
    ::unlink((folder / kServerMarkerName).c_str());
}

std::optional<ServerMarker> live_server_marker(const std::filesystem::path& folder) {
    auto text = platform::read_whole_file(folder / kServerMarkerName, kMarkerLimit, "");
    if (!text) return std::nullopt;
    auto marker = record::read<ServerMarker>(*text);
    if (marker && marker->pid == 0) {
        if (auto pid = find_pending_process(folder, *marker)) {
            auto found = completed(*marker, *pid);
            // Found even when the completion cannot be written: the next start looks again.
            (void)write_marker(folder, found);
            if (found.start_time != 0) return found;
        }
    } else if (marker && marker->pid > 0 && marker->start_time != 0 &&
               platform::process_start_time(static_cast<pid_t>(marker->pid)) ==
                   marker->start_time) {
        return *marker;
    }
    remove_server_marker(folder);
    return std::nullopt;
}

}  // namespace varuno::servers
