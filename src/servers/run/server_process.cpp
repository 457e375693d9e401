#include "servers/run/server_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/text.hpp"
#include "platform/child_lines.hpp"
#include "platform/hashing.hpp"
#include "platform/process_table.hpp"
#include "servers/run/server_marker.hpp"

namespace varuno::servers {

namespace {

// A write to a server whose input has closed must fail with EPIPE, not end the launcher.
void ignore_broken_pipes() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

Status write_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

bool is_ready_line(std::string_view text) {
    const auto start = text.find(kReadyStart);
    return start != std::string_view::npos &&
           text.find(kReadyEnd, start + kReadyStart.size()) != std::string_view::npos;
}

Result<std::shared_ptr<ServerLog>> ServerLog::open(const std::filesystem::path& path,
                                                   std::uint64_t rotate_at) {
    VARUNO_TRY(fd, platform::open_file(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                                       0666));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail_os();
    return std::shared_ptr<ServerLog>(
        new ServerLog(path, std::move(fd), static_cast<std::uint64_t>(st.st_size), rotate_at));
}

Status ServerLog::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (size_ > 0 && size_ + text.size() > rotate_at_) {
        std::filesystem::path old = path_;
        old += ".1";
        if (::rename(path_.c_str(), old.c_str()) == 0) {
            auto fresh = platform::open_file(
                path_, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fresh) {
                fd_ = std::move(*fresh);
                size_ = 0;
            }
        }
    }
    VARUNO_CHECK(write_fd(fd_.get(), text));
    size_ += text.size();
    return {};
}

Status send_server_command(ServerRegistry& registry, const std::string& server_id,
                           std::string_view text) {
    if (text.size() > kServerCommandLimit ||
        text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
        return fail(std::string(sentence::one_line));
    std::shared_ptr<ServerStdin> input = registry.input(server_id);
    if (!input) return fail(std::string(sentence::not_ready));
    ignore_broken_pipes();
    std::lock_guard lock(input->mutex);
    VARUNO_CHECK(write_fd(input->fd.get(), std::string(text) + "\n"));
    // Only a command the server has really been given marks it stopping.
    if (base::trim_white_space(text) == "stop") registry.set_server_state(server_id, "stopping");
    return {};
}

Status issue_console_command(ServerRegistry& registry, const std::string& server_id,
                             std::string_view text) {
    const bool stop = base::trim_white_space(text) == "stop";
    if (stop) registry.end_restart(server_id);
    // A server found again after a restart of the launcher has no input: "stop" reaches it as
    // SIGTERM, on which the server saves its world and exits.
    if (!registry.input(server_id)) {
        if (auto found = registry.adopted(server_id); found && stop) {
            const auto pid = static_cast<pid_t>(found->first);
            if (platform::process_start_time(pid) != found->second || ::kill(pid, SIGTERM) != 0)
                return fail(std::string(sentence::not_ready));
            registry.set_server_state(server_id, "stopping");
            return {};
        }
    }
    return send_server_command(registry, server_id, text);
}

void watch_server(platform::ChildProcess child, ServerWatch watch) {
    std::thread([child = std::move(child), watch = std::move(watch)]() mutable {
        const auto on_line = [&](int stream, std::string_view bytes) {
            const std::string text = base::decode_output_line(bytes);
            auto registry = watch.registry();
            if (!registry) return;
            // Only the server's own ready line while it starts: not a chat line, not standard
            // error, not a line printed while it stops.
            if (stream == 0 && is_ready_line(text) &&
                registry->state_of(watch.server_id) == "starting")
                registry->set_server_state(watch.server_id, "running");
            if (watch.log) (void)watch.log->write(text);
            registry->push_console_line(watch.server_id, std::string(base::trim_line_end(text)));
        };
        (void)platform::read_child_lines(child, std::nullopt, on_line);
        if (!watch.folder.empty()) remove_server_marker(watch.folder);
        const ServerExit end = classify_server_exit(child.wait());
        auto registry = watch.registry();
        if (registry) registry->remove_input(watch.server_id);
        // The job is final before the state says so: whoever sees "stopped" sees the exit.
        if (watch.exited) watch.exited(end.clean, end.sentence);
        if (!registry) return;
        registry->set_server_state(watch.server_id, end.clean ? "stopped" : "failed");
        if (!end.clean) registry->push_console_line(watch.server_id, end.sentence);
    }).detach();
}

ServerExit classify_server_exit(const Result<platform::ExitStatus>& status) {
    if (!status) return {false, std::string(sentence::abnormal_exit)};
    if (status->success()) return {true, std::string(sentence::clean_exit)};
    const int code = status->signalled ? 128 + status->signal : status->code;
    return {false, fmt::format(fmt::runtime(sentence::abnormal_exit_code), code)};
}

bool OwnLogReadiness::scan(std::string_view piece) {
    for (auto end = piece.find('\n'); end != std::string_view::npos; end = piece.find('\n')) {
        partial_.append(piece.substr(0, end));
        piece.remove_prefix(end + 1);
        if (is_ready_line(partial_)) return true;
        partial_.clear();
    }
    // A line longer than the limit is no ready line: only its end is kept.
    partial_.append(piece);
    if (partial_.size() > kAdoptedLineLimit) partial_.erase(0, partial_.size() - kAdoptedLineLimit);
    return false;
}

namespace {

bool continues_start(const OwnLogStart& start, const struct stat& st, const std::string& head,
                     std::optional<std::int64_t> born) {
    if (start.device != static_cast<std::uint64_t>(st.st_dev) ||
        start.inode != static_cast<std::uint64_t>(st.st_ino) ||
        start.size > static_cast<std::uint64_t>(st.st_size))
        return false;
    if (start.born && born && *start.born != *born) return false;
    const auto kept = std::min<std::uint64_t>(start.size, kOwnLogHead);
    return !start.head ||
           platform::digest_hex(platform::HashKind::sha256, std::string_view(head).substr(0, kept)) ==
               *start.head;
}

}  // namespace

bool OwnLogReadiness::check() {
    auto fd = platform::open_file(path_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    if (changed < run_start_) return false;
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
        if (!seen_ && started_with_ && continues_start(*started_with_, st, *head, born))
            offset_ = started_with_->size;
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
        offset_ += static_cast<std::uint64_t>(n);
        if (scan(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) return true;
    }
    return false;
}

void watch_adopted_server(std::string server_id, std::filesystem::path folder, ServerMarker marker,
                          std::function<std::shared_ptr<ServerRegistry>()> registry) {
    std::thread([server_id = std::move(server_id), folder = std::move(folder),
                 marker = std::move(marker), registry = std::move(registry)] {
        const std::int64_t pid = marker.pid;
        OwnLogReadiness readiness(folder, marker);
        bool ready = false;
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        if (fd >= 0) {
            pollfd waiting{fd, POLLIN, 0};
            for (;;) {
                const int timeout = ready ? -1 : static_cast<int>(kAdoptedLogPoll.count());
                const int got = ::poll(&waiting, 1, timeout);
                if (got < 0 && errno == EINTR) continue;
                if (got != 0) break;
                if (!readiness.check()) continue;
                ready = true;
                auto held = registry();
                if (!held) break;
                if (held->state_of(server_id) == "starting")
                    held->set_server_state(server_id, "running");
            }
            ::close(fd);
        }
        remove_server_marker(folder);
        if (auto held = registry()) {
            held->forget_adopted(server_id);
            if (held->state_of(server_id) == "stopping") {
                held->set_server_state(server_id, "stopped");
            } else {
                held->set_server_state(server_id, "failed");
                held->push_console_line(server_id, std::string(sentence::adopted_exit_unknown));
            }
        }
    }).detach();
}

}  // namespace varuno::servers
